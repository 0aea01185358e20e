/*
 * Gives each accepted connection a Session of its own, which uses the handler, timeouts, fixed
 * headers and stop token kept here.
 */
#include "lib/http/server.h"

#include <utility>

#include "lib/http/log.h"
#include "lib/http/session.h"

namespace ostrel::http {

Server::Server(Handler handler, Timeouts timeouts, Headers always)
    : handler_(std::move(handler)), timeouts_(timeouts), always_(std::move(always)) {}

Result<> Server::Serve(const conc::Context& context, net::Listener& listener) {
  return listener.Serve(
      context, connections_,
      [this](const conc::Context& /*context*/, const std::shared_ptr<net::Conn>& conn) {
        Session(*conn, draining_.get_token(), timeouts_, always_).Serve(handler_);
      },
      [](const Error& error) { kLog.Warning("Accept error: {}", error); });
}

Result<> Server::Shutdown(conc::Clock::duration timeout) {
  // Must come before the wait: an idle session has no deadline, and would otherwise hold up the
  // pool until its client acts.
  draining_.request_stop();
  if (!connections_.AwaitIdle(timeout)) {
    return Error("context deadline exceeded");
  }
  return {};
}

}  // namespace ostrel::http
