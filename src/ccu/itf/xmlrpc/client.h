#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "ccu/itf/xmlrpc/caller.h"
#include "ccu/itf/xmlrpc/document.h"
#include "lib/conc/context.h"

namespace ostrel::ccu::itf::xmlrpc {

// Makes each call in an HTTP exchange of its own. Once the context is cancelled, all calls fail at
// once, also those under way. Thread-safe.
class Client final : public Caller {
 public:
  // `addr` is "host:port" with an optional "/path".
  Client(conc::Context context, std::string addr, size_t response_size_limit = kDefaultSizeLimit);

  Result<Value> Call(std::string_view method, const Values& params) const override;

 private:
  Result<std::string> Post(std::string_view request) const;
  Result<Value> ReadResult(std::string_view document) const;

  conc::Context context_;
  std::string addr_;
  size_t response_size_limit_;
};

}  // namespace ostrel::ccu::itf::xmlrpc
