#pragma once

#include <string>
#include <string_view>

#include "ccu/itf/binrpc/wire.h"
#include "ccu/itf/xmlrpc/caller.h"
#include "lib/conc/context.h"

namespace ostrel::ccu::itf::binrpc {

// Makes each call on a connection of its own. Once the context is cancelled, all calls fail at
// once, also those under way. Thread-safe.
class Client final : public xmlrpc::Caller {
 public:
  // `addr` is "host:port".
  Client(conc::Context context, std::string addr, Limits limits = {});

  Result<Value> Call(std::string_view method, const Values& params) const override;

 private:
  // Cancelling closes the connection; this names the reason instead of its effect.
  Error Cause(const Error& error) const { return context_.IsDone() ? conc::Canceled() : error; }

  conc::Context context_;
  std::string addr_;
  Limits limits_;
};

}  // namespace ostrel::ccu::itf::binrpc
