#pragma once

#include <string_view>

#include "ccu/itf/xmlrpc/value.h"
#include "lib/result.h"

namespace ostrel::ccu::itf::xmlrpc {

// The detail of the error of a call whose request could not be encoded, and so was never sent.
// Repeating it cannot help.
struct Unsendable {
  bool operator==(const Unsendable&) const = default;
};

// The client side of XML-RPC and BIN-RPC. Thread-safe.
class Caller {
 public:
  virtual ~Caller() = default;

  // A fault of the remote side is an error with a MethodError, a request that cannot be encoded one
  // with Unsendable.
  virtual Result<Value> Call(std::string_view method, const Values& params) const = 0;
};

}  // namespace ostrel::ccu::itf::xmlrpc
