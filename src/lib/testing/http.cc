/*
 * Runs an HTTP server on a background thread and exchanges raw bytes with it.
 */
#include "lib/testing/http.h"

#include <utility>

#include "lib/net/dial.h"
#include "lib/testing/eventually.h"
#include "lib/testing/network.h"
#include "lib/testing/result.h"

namespace ostrel::testing {

HttpPeer::HttpPeer(http::Handler handler, std::string_view address, http::Timeouts timeouts,
                   http::Headers always)
    : listener_(net::Listener::Listen(address).value()),
      address_(fmt::format("{}:{}", address.substr(0, address.rfind(':')), listener_.Port())),
      server_(std::move(handler), timeouts, std::move(always)),
      acceptor_(conc::DaemonFunc([this](const conc::Context& context) {
        EXPECT_THAT(server_.Serve(context, listener_), Succeeds());
      })) {}

std::string HttpPeer::Exchange(std::string_view request) const {
  const auto conn = net::Dial({}, address_).value();
  EXPECT_THAT(conn->Write(request, net::After(kPatience)), Succeeds());
  conn->CloseWrite();
  return ReadToEnd(*conn);
}

Result<> HttpPeer::Shutdown(conc::Clock::duration timeout) {
  // Assigning an empty jthread asks the old one to stop and joins it, so Serve has returned before
  // the server shuts down.
  acceptor_ = {};
  return server_.Shutdown(timeout);
}

}  // namespace ostrel::testing
