#pragma once

#include <optional>
#include <string>
#include <thread>

#include "lib/conc/daemon.h"
#include "lib/net/certificates.h"
#include "lib/net/listener.h"
#include "lib/testing/scratch_dir.h"

namespace ostrel::testing {

// Serves connections on a free loopback port for as long as it lives.
class TcpPeer {
 public:
  explicit TcpPeer(net::Listener::ConnHandler handler,
                   std::optional<net::TlsConfig> tls = std::nullopt);

  // "127.0.0.1:<port>"
  std::string Address() const;

 private:
  net::Listener listener_;
  conc::DaemonPool connections_;
  std::jthread acceptor_;
};

// Everything that arrives until the stream ends or fails.
std::string ReadToEnd(net::Conn& conn);

// Writes a new CA and a server certificate for `host` into `dir`, and tells their file names.
net::CertGenerator GenerateCertificates(const ScratchDir& dir,
                                        const std::string& host = "127.0.0.1");

}  // namespace ostrel::testing
