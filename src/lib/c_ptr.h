#pragma once

#include <memory>

namespace ostrel {

template <auto Free>
struct CDeleter {
  void operator()(auto* object) const { Free(object); }
};

// Owns an object of a C library, as in CPtr<X509, X509_free>.
template <typename T, auto Free>
using CPtr = std::unique_ptr<T, CDeleter<Free>>;

}  // namespace ostrel
