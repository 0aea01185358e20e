/*
 * Tests connections, dialling and listening against a TcpPeer, which in all but one test echoes
 * what it reads. The tests of ConnTest run twice, over plain TCP and over TLS, each with its own
 * certificates and peer. The others cover the checks of certificates, a cancelled handshake, and
 * which hosts and ports are refused. Where a wait should end by itself, kPatience bounds it, so
 * that a fault shows as a failure and not as a hang.
 */
#include <array>
#include <thread>
#include <vector>

#include "lib/net/dial.h"
#include "lib/net/listener.h"
#include "lib/testing/eventually.h"
#include "lib/testing/network.h"
#include "lib/testing/result.h"

namespace ostrel::net {
namespace {

using namespace std::chrono_literals;
using testing::Fails;
using ::testing::HasSubstr;
using testing::kPatience;
using testing::Succeeds;
using testing::TcpPeer;

// The end of the stream is an error like any other, so it makes the result false and ends the
// loop.
void Echo(const conc::Context& /*context*/, const std::shared_ptr<Conn>& conn) {
  std::array<char, 4096> buffer{};
  while (const auto size = conn->Read(buffer, kNoDeadline)) {
    if (!conn->Write({buffer.data(), *size}, kNoDeadline)) {
      return;
    }
  }
}

TlsConfig ServerConfig(const CertGenerator& files) {
  return TlsConfig::ForServer(files.server_cert_file, files.server_key_file).value();
}

// An echoing peer and a connection to it, with or without TLS.
class ConnTest : public ::testing::TestWithParam<bool> {
 protected:
  // The argument is evaluated in both runs, so the certificates must exist for plain TCP too.
  static std::optional<TlsConfig> IfSecure(TlsConfig config) {
    return GetParam() ? std::optional(std::move(config)) : std::nullopt;
  }

  // The order of the members matters: the files go into the directory, the peer loads them and the
  // connection needs the peer. Destruction runs backwards, so the connection goes first.
  const testing::ScratchDir dir;
  const CertGenerator files = testing::GenerateCertificates(dir);
  const TcpPeer peer{Echo, IfSecure(ServerConfig(files))};
  const std::unique_ptr<Conn> conn =
      Dial({}, peer.Address(), After(kPatience),
           IfSecure(TlsConfig::ForClient(files.ca_cert_file, false).value()))
          .value();
};

INSTANTIATE_TEST_SUITE_P(Secure, ConnTest, ::testing::Bool());

TEST_P(ConnTest, ReadsAndWritesAtOnce) {
  std::string sent;
  // Makes 16,778 records of 1000 bytes, the first size past 16 MiB. Each begins with its own
  // offset, so a lost, repeated or swapped piece shows up in the comparison.
  while (sent.size() < 16 << 20) {
    sent += fmt::format("{:<1000}", sent.size());
  }
  // Echo stops reading while nobody takes its output, so one thread that wrote everything first
  // could get stuck once the socket buffers were full. CloseWrite then ends Echo's loop, without
  // which both sides would wait for more.
  const std::jthread writer([&] {
    EXPECT_THAT(conn->Write(sent, After(kPatience)), Succeeds());
    conn->CloseWrite();
  });
  // Compared outside the macro, so that a failure does not print megabytes.
  EXPECT_TRUE(testing::ReadToEnd(*conn) == sent);
}

TEST_P(ConnTest, WaitsEndAtTheDeadlineOrOnClose) {
  std::array<char, 1> byte{};
  // Nothing has been written yet, so the echoing peer has nothing to send.
  EXPECT_TRUE(conn->Read(byte, After(10ms)).error().Is(Failure::kTimeout));

  const std::jthread closer([&] { conn->Close(); });
  // The close may come before the read or during it; both must give the same failure.
  EXPECT_TRUE(conn->Read(byte, kNoDeadline).error().Is(Failure::kClosed));
  EXPECT_TRUE(conn->Write("x", kNoDeadline).error().Is(Failure::kClosed));
}

TEST(Dial, VerifiesChainAndName) {
  const testing::ScratchDir dir;
  const testing::ScratchDir other_dir;
  const CertGenerator files = testing::GenerateCertificates(dir, "localhost");
  // The second CA signs for the same name, so only the chain can tell the two apart.
  const CertGenerator other = testing::GenerateCertificates(other_dir, "localhost");
  const TcpPeer peer(Echo, ServerConfig(files));
  const std::string by_name = "localhost" + peer.Address().substr(peer.Address().find(':'));
  const auto dial = [](const std::string& address, const CertGenerator& trusted, bool insecure) {
    return Dial({}, address, After(kPatience),
                *TlsConfig::ForClient(trusted.ca_cert_file, insecure));
  };

  EXPECT_THAT(dial(by_name, files, false), Succeeds());
  EXPECT_THAT(dial(peer.Address(), files, false), Fails(HasSubstr("IP address mismatch")));
  EXPECT_THAT(dial(by_name, other, false), Fails(HasSubstr("certificate verify failed")));
  // Here both the chain and the name are wrong, and the insecure mode accepts them.
  EXPECT_THAT(dial(peer.Address(), other, true), Succeeds());
  EXPECT_THAT(TlsConfig::ForClient(dir.Write("empty", "x"), false), Fails("Invalid file format"));
  EXPECT_FALSE(TlsConfig::ForServer(files.server_cert_file, other.server_key_file));
}

TEST(Dial, IsInterruptedDuringTheHandshake) {
  std::stop_source stop;
  // The peer speaks plain TCP and never answers the handshake. With a deadline of 24 hours, only
  // the cancel can end the dial in time.
  const TcpPeer silent([&](const conc::Context&, const std::shared_ptr<Conn>& conn) {
    stop.request_stop();
    testing::ReadToEnd(*conn);
  });
  EXPECT_FALSE(
      Dial(stop.get_token(), silent.Address(), After(24h), *TlsConfig::ForClient("", true)));
}

// Every other host goes to the lookup, as a hosts file or a resolver may know any name.
TEST(Dial, TakesAnEmptyHostForThisMachineAndRefusesWhatNoLookupCouldAnswer) {
  const TcpPeer peer(Echo);
  const std::string port = peer.Address().substr(peer.Address().find(':'));
  EXPECT_THAT(Dial({}, port), Succeeds());
  EXPECT_THAT(Dial({}, "[]" + port), Succeeds());
  // The brackets are removed before the check, so "[%]" is judged as "%". The name with a NUL
  // needs its length, as the literal would otherwise end there.
  for (const std::string& target :
       std::vector<std::string>{"-", ".", "%", "[%]", "..", ":", "[.]", "a b", "a\tb",
                                std::string("a\0b", 3), "a\x7f", "\n"}) {
    EXPECT_THAT(Dial({}, target + port),
                Fails(fmt::format("address {}{}: invalid host", target, port)));
  }
  EXPECT_THAT(Dial({}, "127.0.0.1:0"), Fails("address 127.0.0.1:0: invalid port"));
  // Checked without dialling, so no lookup takes place, and without splitting, so brackets count
  // as part of the name.
  for (const std::string host :
       {"", "a", "ccu-2.home_net", "127.0.0.1", "::", "::1", "fe80::1%lo", "LOCALHOST", "broker+1",
        "br\xC3\xB6ker.home.example", "a/b", "[::1]x", "[::1", "-a"}) {
    EXPECT_THAT(CheckDialTarget({.host = host, .port = "1"}), Succeeds()) << host;
  }
}

TEST(Listener, ReportsBadAddresses) {
  const TcpPeer peer(Echo);
  EXPECT_THAT(Listener::Listen(peer.Address()), Fails(HasSubstr("address already in use")));
  EXPECT_THAT(Listener::Listen(":65536"), Fails(HasSubstr("invalid port")));
}

}  // namespace
}  // namespace ostrel::net
