#pragma once

#include <chrono>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "lib/http/message.h"
#include "lib/http/server.h"
#include "lib/result.h"

namespace ostrel::httputil {

// Serves one handler over HTTP and HTTPS. For its owner's thread. Destruction waits for the
// requests that Shutdown has given up on.
class Server {
 public:
  struct Settings {
    std::string addr;      // "host:port"; empty for no HTTP listener.
    std::string addr_tls;  // Likewise for HTTPS.
    std::string cert_file;
    std::string key_file;
    std::function<void(Error)> serve_err;  // Hears of a listener that fails. Must not block.
    http::Headers headers;                 // Carried by every answer over HTTP.
    http::Headers headers_tls;             // Likewise over HTTPS.
    conc::Clock::duration shutdown_timeout = std::chrono::seconds(5);
  };

  Server(Settings settings, http::Handler handler);

  // A listener that fails leaves the other one running.
  void Startup();

  // Stops one listener after the other, each within the time-out and none after `deadline`.
  void Shutdown(conc::Clock::time_point deadline);

 private:
  struct Endpoint {
    Endpoint(std::string_view protocol, const http::Handler& handler, const http::Headers& always)
        : name(protocol), server(handler, {}, always) {}

    std::string_view name;
    http::Server server;
    std::optional<net::Listener> listener;
    std::jthread acceptor;
  };

  void Start(std::string_view name, const std::string& addr, bool secure,
             const http::Headers& always);
  Result<net::Listener> Listen(const std::string& addr, bool secure) const;
  void Report(const Endpoint& endpoint, const Error& cause) const;

  Settings settings_;
  http::Handler handler_;
  std::list<Endpoint> endpoints_;
};

}  // namespace ostrel::httputil
