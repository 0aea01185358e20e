#pragma once

#include <memory>
#include <string_view>

#include "ccu/itf/xmlrpc/caller.h"
#include "lib/conc/context.h"

namespace ostrel::ccu::itf::xmlrpc {

// Repeats the failed calls of another caller, except those that were never sent. When the retries
// are used up or the context is cancelled, a call fails with the error of its last attempt.
// Thread-safe.
class RetryingCaller final : public Caller {
 public:
  struct Settings {
    int retry_count = 0;  // Attempts after the first.
    conc::Clock::duration retry_delay{};
  };

  RetryingCaller(conc::Context context, std::unique_ptr<Caller> caller, Settings settings);

  Result<Value> Call(std::string_view method, const Values& params) const override;

 private:
  conc::Context context_;
  std::unique_ptr<Caller> caller_;
  Settings settings_;
};

}  // namespace ostrel::ccu::itf::xmlrpc
