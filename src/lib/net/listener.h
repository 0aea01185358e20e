#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "lib/conc/context.h"
#include "lib/conc/daemon.h"
#include "lib/fs/descriptor.h"
#include "lib/net/conn.h"
#include "lib/net/tls.h"
#include "lib/result.h"

namespace ostrel::net {

// A listening TCP or TLS socket with the service's one accept loop.
class Listener {
 public:
  // Runs on a connection's own thread, and may keep the connection beyond its return. The context
  // is that of the pool; while the handler runs, cancelling it closes the connection.
  using ConnHandler = std::function<void(const conc::Context&, std::shared_ptr<Conn>)>;

  // Listens on "host:port". An empty host is every address, IPv4 and IPv6; port 0 is a free one.
  static Result<Listener> Listen(std::string_view address,
                                 std::optional<TlsConfig> tls = std::nullopt);

  std::uint16_t Port() const;

  // Gives every connection to `handler` on a thread of `pool`, until `context` is cancelled, which
  // is a success and frees the port. A shortage of threads, descriptors or memory refuses one
  // connection, is told to `on_refusal` and makes the loop pause: 5 ms at first, then twice as long
  // each time, up to 1 s.
  Result<> Serve(const conc::Context& context, conc::DaemonPool& pool, const ConnHandler& handler,
                 const std::function<void(const Error&)>& on_refusal);

 private:
  Listener(fs::Descriptor socket, std::optional<TlsConfig> tls);

  // Null if no connection was waiting after all.
  Result<std::shared_ptr<Conn>> Accept();
  Result<> ServeNext(conc::DaemonPool& pool, const ConnHandler& handler);

  fs::Descriptor socket_;
  fs::Descriptor reserve_;  // Given up to take a connection off the queue when none is left.
  std::optional<TlsConfig> tls_;
};

}  // namespace ostrel::net
