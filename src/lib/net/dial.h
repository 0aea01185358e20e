#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string_view>

#include "lib/conc/context.h"
#include "lib/net/conn.h"
#include "lib/net/socket.h"
#include "lib/net/tls.h"
#include "lib/result.h"

namespace ostrel::net {

inline constexpr std::chrono::seconds kDialTimeout{10};

// Whether a lookup could ever answer for `target`, which may come from outside: the port is not 0,
// and the host is empty, for this machine, or holds no blank and no control character and is not
// made of punctuation alone, unless it is the IPv6 address "::". So every name that a hosts file
// or a resolver may know, such as "broker+1", reaches the lookup. Fails with "invalid host" or
// "invalid port".
Result<> CheckDialTarget(const HostPort& target);

// Connects to "host:port", where an empty host is this machine, after CheckDialTarget. The deadline
// and the context cover all of it: looking the name up, connecting and, with `tls`, the handshake.
Result<std::unique_ptr<Conn>> Dial(const conc::Context& context, std::string_view address,
                                   Deadline deadline = After(kDialTimeout),
                                   const std::optional<TlsConfig>& tls = std::nullopt);

// While it lives, cancelling the context closes the connection, and so ends any wait on it.
class [[nodiscard]] CloseOnCancel {
 public:
  CloseOnCancel(const conc::Context& context, Conn& conn)
      : callback_(context.Done(), Closer{&conn}) {}

 private:
  struct Closer {
    Conn* conn;
    void operator()() const { conn->Close(); }
  };

  std::stop_callback<Closer> callback_;
};

}  // namespace ostrel::net
