/*
 * Provides a TCP or TLS peer on loopback, a way to drain a connection, and short-lived
 * certificates.
 */
#include "lib/testing/network.h"

#include <array>
#include <utility>

#include "lib/testing/eventually.h"
#include "lib/testing/result.h"

namespace ostrel::testing {

// The thread is the last member: it starts once the listener and the pool exist, and is stopped
// and joined before they are destroyed.
TcpPeer::TcpPeer(net::Listener::ConnHandler handler, std::optional<net::TlsConfig> tls)
    : listener_(net::Listener::Listen("127.0.0.1:0", std::move(tls)).value()),
      acceptor_(
          conc::DaemonFunc([this, handler = std::move(handler)](const conc::Context& context) {
            // Errors handed to the callback are dropped; only the result of Serve itself can fail
            // the test.
            EXPECT_THAT(listener_.Serve(context, connections_, handler, [](const Error&) {}),
                        Succeeds());
          })) {}

std::string TcpPeer::Address() const { return fmt::format("127.0.0.1:{}", listener_.Port()); }

std::string ReadToEnd(net::Conn& conn) {
  std::string received;
  std::array<char, 16384> buffer{};
  // Each read gets a new deadline, so a slow but steady peer may take longer than kPatience in
  // all. A failure ends the loop too, and what came before it is still returned.
  while (const auto size = conn.Read(buffer, net::After(kPatience))) {
    received.append(buffer.data(), *size);
  }
  return received;
}

net::CertGenerator GenerateCertificates(const ScratchDir& dir, const std::string& host) {
  const auto now = std::chrono::system_clock::now();
  // Validity starts an hour back, so the certificates can be used at once, and ends after a day.
  net::CertGenerator files{.hosts = {host},
                           .organization = "Test",
                           .not_before = now - std::chrono::hours(1),
                           .not_after = now + std::chrono::days(1),
                           .ca_cert_file = dir.Path("ca.pem"),
                           .ca_key_file = dir.Path("ca.key"),
                           .server_cert_file = dir.Path("server.pem"),
                           .server_key_file = dir.Path("server.key")};
  EXPECT_THAT(files.Generate(), Succeeds());
  return files;
}

}  // namespace ostrel::testing
