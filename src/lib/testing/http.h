#pragma once

#include <string>
#include <thread>

#include "lib/http/server.h"
#include "lib/net/listener.h"

namespace ostrel::testing {

// Serves HTTP on a loopback port, by default a free one, for as long as it lives.
class HttpPeer {
 public:
  explicit HttpPeer(http::Handler handler, std::string_view address = "127.0.0.1:0",
                    http::Timeouts timeouts = {}, http::Headers always = {});

  // "host:port"
  const std::string& Address() const { return address_; }

  // Sends raw bytes on a new connection, ends the stream and returns all that comes back.
  std::string Exchange(std::string_view request) const;

  Result<> Shutdown(conc::Clock::duration timeout);

 private:
  net::Listener listener_;
  std::string address_;
  http::Server server_;
  std::jthread acceptor_;
};

}  // namespace ostrel::testing
