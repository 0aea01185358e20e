#pragma once

#include <string_view>

#include "ccu/itf/xmlrpc/value.h"
#include "lib/result.h"

namespace ostrel::ccu::itf::xmlrpc {

// The client side of XML-RPC and BIN-RPC. Thread-safe.
class Caller {
 public:
  virtual ~Caller() = default;

  // A fault of the remote side is an error with a MethodError.
  virtual Result<Value> Call(std::string_view method, const Values& params) const = 0;
};

}  // namespace ostrel::ccu::itf::xmlrpc
