#pragma once

#include <cstddef>
#include <memory>
#include <source_location>
#include <string_view>
#include <type_traits>
#include <utility>

#include "lib/fs/descriptor.h"
#include "lib/net/conn.h"
#include "lib/result.h"

// What the fuzz targets share. scripts/fuzz builds and runs them.
namespace ostrel::fuzz {

// Each target defines this. All that it logs, at any level, is formatted and dropped.
void Fuzz(std::string_view input);

// Ends the run with a finding.
[[noreturn]] void Fail(std::string_view reason, std::source_location where);

inline void Check(bool holds, std::source_location where = std::source_location::current()) {
  if (!holds) {
    Fail("check failed", where);
  }
}

// The value of an operation that must not fail.
template <typename T>
T Must(Result<T> result, std::source_location where = std::source_location::current()) {
  if (!result) {
    Fail(result.error().Message(), where);
  }
  if constexpr (!std::is_void_v<T>) {
    return std::move(*result);
  }
}

// A connection whose peer has sent `bytes` and then ended its stream. Each read gives one piece,
// of which there are about `pieces`.
class Incoming {
 public:
  explicit Incoming(std::string_view bytes, size_t pieces = 1);

  net::Conn& Conn() { return *conn_; }

 private:
  fs::Descriptor peer_;
  std::unique_ptr<net::Conn> conn_;
};

}  // namespace ostrel::fuzz
