/*
 * Calls the wrapped caller in a loop until it succeeds, fails for good or runs out of retries. No
 * state is kept from one call to the next.
 */
#include "ccu/itf/xmlrpc/retrying_caller.h"

#include <chrono>
#include <utility>

#include "ccu/itf/xmlrpc/log.h"

namespace ostrel::ccu::itf::xmlrpc {

RetryingCaller::RetryingCaller(conc::Context context, std::unique_ptr<Caller> caller,
                               Settings settings)
    : context_(std::move(context)), caller_(std::move(caller)), settings_(settings) {}

Result<Value> RetryingCaller::Call(std::string_view method, const Values& params) const {
  for (int retries = 0;; ++retries) {
    auto result = caller_->Call(method, params);
    // With a retry_count of 2, the third failure, at retries 2, is returned.
    if (result || result.error().Is(Unsendable()) || retries >= settings_.retry_count) {
      return result;
    }
    kClientLog.Debug("Call of method {} failed, retry in {}s: {}", method,
                     std::chrono::duration<double>(settings_.retry_delay).count(), result.error());
    // Fails once the context is cancelled, so no further attempt follows.
    if (!context_.Sleep(settings_.retry_delay)) {
      return result;
    }
  }
}

}  // namespace ostrel::ccu::itf::xmlrpc
