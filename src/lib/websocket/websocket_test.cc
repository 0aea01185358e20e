/*
 * Drives Upgrade and Conn from the client's end with handshakes and frames built by hand, and
 * compares the raw bytes that come back. Serving turns a function on a Conn into an HTTP handler,
 * mostly Echo, whose answers show where pieces and messages began. Tests that need the connection
 * to stay open get it from Open, with the handshake already done.
 */
#include <array>
#include <thread>

#include "lib/net/dial.h"
#include "lib/testing/eventually.h"
#include "lib/testing/http.h"
#include "lib/testing/network.h"
#include "lib/testing/result.h"
#include "lib/text/strings.h"
#include "lib/websocket/conn.h"
#include "lib/websocket/upgrade.h"

namespace ostrel::websocket {
namespace {

using namespace std::literals;
using ::testing::AllOf;
using testing::Fails;
using ::testing::HasSubstr;
using testing::HttpPeer;
using testing::kPatience;
using ::testing::StartsWith;
using testing::Succeeds;

// The key is that of the example in RFC 6455.
const std::string kHandshake =
    "GET / HTTP/1.1\r\nConnection: keep-alive, Upgrade\r\nUpgrade: WebSocket\r\n"
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Protocol: other, echo\r\n"
    "Sec-WebSocket-Version: 13\r\n\r\n";

// A client's frame with fewer than 126 bytes.
std::string Frame(int first_byte, std::string_view payload) {
  constexpr std::string_view kMask = "mask";
  // The high bit of the second byte says that a mask follows. The other seven hold the length, of
  // which 126 and 127 would announce a longer length field.
  std::string frame = {static_cast<char>(first_byte), static_cast<char>(128 | payload.size())};
  frame += kMask;
  for (size_t i = 0; i < payload.size(); ++i) {
    frame += static_cast<char>(payload[i] ^ kMask[i % 4]);
  }
  return frame;
}

http::Handler Serving(std::function<void(Conn&)> serve, conc::Clock::duration stall = kPatience) {
  return [=](http::ResponseWriter& writer, http::Request& request) {
    // A refused request has been answered by Upgrade, so there is nothing to do for it.
    if (auto upgraded = Upgrade(writer, request, "echo")) {
      Conn conn(std::move(*upgraded), stall);
      serve(conn);
    }
  };
}

// Sends each piece back, and in front of a message's first "B" for binary or "T" for text.
void Echo(Conn& conn) {
  // Ends when Read fails, be it for a closing handshake, a violation or a shutdown. Each piece
  // goes back as a message of its own, so the answers show how a message was split.
  while (const auto piece = conn.Read()) {
    const std::string_view kind = piece->binary ? "B" : "T";
    ASSERT_TRUE(conn.Write(std::string(piece->first ? kind : "").append(piece->bytes)));
  }
}

std::unique_ptr<net::Conn> Open(std::string_view address,
                                const std::optional<net::TlsConfig>& tls = std::nullopt) {
  auto conn = net::Dial({}, address, net::After(kPatience), tls).value();
  EXPECT_THAT(conn->Write(kHandshake, net::After(kPatience)), Succeeds());
  std::array<char, 1> byte{};
  // Byte by byte, so that no frame that follows the head is swallowed with it.
  for (std::string head; !head.ends_with("\r\n\r\n"); head += byte[0]) {
    conn->Read(byte, net::After(kPatience)).value();
  }
  return conn;
}

TEST(Upgrade, AnswersOnlyAProperHandshake) {
  const HttpPeer peer(Serving(Echo));
  EXPECT_THAT(peer.Exchange(kHandshake),
              AllOf(StartsWith("HTTP/1.1 101"), HasSubstr("Sec-WebSocket-Protocol: echo\r\n"),
                    HasSubstr("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n")));
  // Each replacement spoils one condition: the method, the Upgrade header, the key's name and the
  // version. The first is answered with 405 and the others with 400, hence the common beginning.
  for (const auto& [from, to] :
       {std::pair{"GET", "PUT"}, {"Upgrade:", "X:"}, {"Key", "X"}, {"13", "8"}}) {
    EXPECT_THAT(peer.Exchange(text::ReplaceAll(kHandshake, from, to)), StartsWith("HTTP/1.1 40"));
  }
}

TEST(Conn, StreamsMessagesAndAnswersControlFrames) {
  const HttpPeer peer(Serving(Echo));
  // A close frame with a status of two bytes, 0x03EA, which is 1002. The 0x03E8 below is 1000, a
  // normal closure.
  const std::string protocol_error = "\x88\2\x03\xEA";
  // In the second case the empty first fragment yields no piece, yet "x" still counts as the
  // first, and the pong goes out between the pieces. The third announces a payload far larger than
  // what comes, so its piece must be passed on before the frame is complete. Nothing after a close
  // frame is echoed. The violations are a missing mask, a reserved bit, a continuation without a
  // message, a message begun within another, an unknown opcode and a fragmented ping.
  const std::pair<std::string, std::string> cases[] = {
      {Frame(0x82, "x") + Frame(0x81, "\xFF") + Frame(0x82, ""), "\x82\2Bx\x82\2T\xFF\x82\1B"},
      {Frame(0x02, "") + Frame(0x00, "x") + Frame(0x89, "hi") + Frame(0x8A, "") + Frame(0x00, "y") +
           Frame(0x80, ""),
       "\x82\2Bx\x8A\2hi\x82\1y"},
      {"\x82\xFF\x7F\0\0\0\0\0\0\0\0\0\0\0start"s, "\x82\6Bstart"},
      {Frame(0x88, "") + Frame(0x82, "late"), "\x88\2\x03\xE8"},
      {"\x82\1x", protocol_error},
      {Frame(0xC2, "x"), protocol_error},
      {Frame(0x80, "x"), protocol_error},
      {Frame(0x02, "") + Frame(0x82, "x"), protocol_error},
      {Frame(0x83, ""), protocol_error},
      {Frame(0x09, ""), protocol_error},
  };
  for (const auto& [frames, answer] : cases) {
    // The rest after the response's head is compared whole, so a surplus frame fails too.
    EXPECT_EQ(text::Cut(peer.Exchange(kHandshake + frames), "\r\n\r\n").after, answer);
  }
}

TEST(Conn, ReadsAndWritesAtOnceOverTls) {
  constexpr size_t kFrames = 20'000;
  const std::string payload(125, 'x');
  const testing::ScratchDir dir;
  const auto files = testing::GenerateCertificates(dir);
  http::Server server(Serving([&](Conn& conn) {
    // Declared within the handler's function, so that it is joined before the Conn goes away.
    const std::jthread writer([&] {
      for (size_t i = 0; i < kFrames; ++i) {
        ASSERT_TRUE(conn.Write(payload));
      }
    });
    // Counts bytes, not pieces, as a frame may arrive in several. Each is a run of "x" and so a
    // beginning of the payload.
    for (size_t total = 0; total < kFrames * payload.size();) {
      const Piece piece = conn.Read().value();
      ASSERT_TRUE(payload.starts_with(piece.bytes));
      total += piece.bytes.size();
    }
  }));
  auto listener =
      net::Listener::Listen(
          "127.0.0.1:0", *net::TlsConfig::ForServer(files.server_cert_file, files.server_key_file))
          .value();
  const auto acceptor = conc::DaemonFunc(
      [&](const conc::Context& context) { EXPECT_TRUE(server.Serve(context, listener)); });

  const auto conn = Open(fmt::format("127.0.0.1:{}", listener.Port()),
                         *net::TlsConfig::ForClient(files.ca_cert_file, false));
  std::string sent;
  std::string expected;
  for (size_t i = 0; i < kFrames; ++i) {
    sent += Frame(0x82, payload);
    expected += "\x82\x7D" + payload;
  }
  // The client sends 20,000 frames of 2 + 4 + 125 = 131 bytes before it reads anything. The server
  // must therefore go on reading even while its own writes are held up.
  EXPECT_THAT(conn->Write(sent, net::After(kPatience)), Succeeds());
  EXPECT_TRUE(testing::ReadToEnd(*conn) == expected);
}

TEST(Conn, EndsAtShutdownOrWhenThePeerStopsReading) {
  HttpPeer idle(Serving(Echo));
  // Sends no frame, so the handler sits in Read, and only the shutdown can end it.
  const auto silent = Open(idle.Address());
  EXPECT_THAT(idle.Shutdown(kPatience), Succeeds());

  std::atomic<bool> gave_up = false;
  const auto flood = [&](Conn& conn) {
    // Starts out as a success, so the loop is entered. Writes succeed until the buffers on the way
    // are full.
    Result<> written;
    while (written) {
      written = conn.Write(std::string(100'000, 'x'));
    }
    EXPECT_THAT(written, Fails("i/o timeout"));
    gave_up = true;
  };
  const HttpPeer flooding(Serving(flood, 50ms));
  // Stays open without reading. If it were closed, the write could fail with another error than
  // the timeout.
  const auto deaf = Open(flooding.Address());
  EXPECT_TRUE(testing::Eventually([&] { return gave_up.load(); }));
}

}  // namespace
}  // namespace ostrel::websocket
