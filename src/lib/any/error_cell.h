#pragma once

#include <memory>
#include <utility>

#include "lib/result.h"

namespace ostrel::any {

// Keeps the first error of a chain of reads, so that the caller checks once at the end. Copies
// share the cell. For one thread at a time.
class ErrorCell {
 public:
  bool Failed() const { return !*outcome_; }
  const Result<>& Outcome() const { return *outcome_; }

  // Does nothing if there is an error already.
  void Record(Error error) const {
    if (!Failed()) {
      *outcome_ = std::move(error);
    }
  }

 private:
  std::shared_ptr<Result<>> outcome_ = std::make_shared<Result<>>();
};

}  // namespace ostrel::any
