/*
 * Runs one handler behind up to two listeners, with an accept thread for each that could be
 * opened. Startup adds the endpoints and Shutdown goes through them in the same order. Startup
 * returns no result, so failures to listen or serve go to the serve_err callback.
 */
#include "lib/httputil/server.h"

#include <algorithm>
#include <utility>

#include "lib/http/log.h"

namespace ostrel::httputil {

using http::kLog;

Server::Server(Settings settings, http::Handler handler)
    : settings_(std::move(settings)), handler_(std::move(handler)) {}

void Server::Startup() {
  if (!settings_.addr.empty()) {
    Start("HTTP", settings_.addr, false, settings_.headers);
  }
  if (!settings_.addr_tls.empty()) {
    Start("HTTPS", settings_.addr_tls, true, settings_.headers_tls);
  }
}

void Server::Shutdown(conc::Clock::time_point deadline) {
  for (Endpoint& endpoint : endpoints_) {
    kLog.Debug("Shutting down {} server", endpoint.name);
    // Assigning an empty jthread asks the old one to stop and joins it, so the accept loop has
    // ended before the server is shut down.
    endpoint.acceptor = {};
    // With five seconds allowed and a deadline two seconds away, this gives two.
    const auto timeout = std::min(settings_.shutdown_timeout, deadline - conc::Clock::now());
    if (const auto ended = endpoint.server.Shutdown(timeout); !ended) {
      kLog.Error("Shutdown of {} server failed: {}", endpoint.name, ended.error());
    }
  }
}

void Server::Start(std::string_view name, const std::string& addr, bool secure,
                   const http::Headers& always) {
  kLog.Info("Starting {} server on address {}", name, addr);
  // A list never moves its elements, so the reference that the thread captures below stays valid
  // when the second endpoint is added.
  Endpoint& endpoint = endpoints_.emplace_back(name, handler_, always);
  auto listener = Listen(addr, secure);
  if (!listener) {
    Report(endpoint, listener.error());
    return;
  }
  // Must be in place before the thread starts, which dereferences it.
  endpoint.listener = std::move(*listener);
  endpoint.acceptor = conc::DaemonFunc([this, &endpoint](const conc::Context& context) {
    if (const auto served = endpoint.server.Serve(context, *endpoint.listener); !served) {
      Report(endpoint, served.error());
    }
  });
}

Result<net::Listener> Server::Listen(const std::string& addr, bool secure) const {
  std::optional<net::TlsConfig> tls;
  if (secure) {
    ASSIGN_OR_RETURN(tls, net::TlsConfig::ForServer(settings_.cert_file, settings_.key_file));
  }
  return net::Listener::Listen(addr, std::move(tls));
}

// Runs on Startup's thread if listening fails, and on the accept thread if serving does.
void Server::Report(const Endpoint& endpoint, const Error& cause) const {
  if (settings_.serve_err) {
    settings_.serve_err(Errorf("Running {} server failed: {}", endpoint.name, cause));
  }
}

}  // namespace ostrel::httputil
