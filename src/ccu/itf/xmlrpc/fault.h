#pragma once

#include <cstdint>
#include <string>

#include "ccu/itf/xmlrpc/value.h"
#include "lib/result.h"

namespace ostrel::ccu::itf::xmlrpc {

// The detail of an error that travels as a fault: the call arrived, and the method refused it.
struct MethodError {
  std::int64_t code = 0;
  std::string message;

  bool operator==(const MethodError&) const = default;
};

Error ToError(const MethodError& fault);

// The struct that reports an error to the caller. Without a MethodError the code is -1.
Value NewFault(const Error& error);

Result<MethodError> ReadFault(const Value& fault);

}  // namespace ostrel::ccu::itf::xmlrpc
