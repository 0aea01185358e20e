/*
 * Drives a real broker over loopback sockets and compares the bytes that it sends with packets
 * built by the helpers at the top. The fixture runs the accept loop on a thread of its own, and
 * each Peer is a blocking client that buffers what it receives and cuts it into packets. Where the
 * wire shows nothing, tests look at the captured log, which makes the wording of some log lines
 * part of what they check. Doorkeeper stands in as authenticator where a test has to stop a
 * handshake midway or change its mind about a user.
 */
#include "mqttbroker/service/server.h"

#include <array>
#include <condition_variable>
#include <future>
#include <list>
#include <set>
#include <thread>

#include "lib/conc/signal.h"
#include "lib/net/dial.h"
#include "lib/testing/eventually.h"
#include "lib/testing/http.h"
#include "lib/testing/log_capture.h"
#include "lib/testing/network.h"
#include "lib/testing/result.h"
#include "mqttbroker/service/websocket_handler.h"

namespace ostrel::mqttbroker::service {
namespace {

using namespace std::literals;
using message::PublishMessage;
using testing::Eventually;
using testing::Fails;
using ::testing::HasSubstr;
using testing::kPatience;
using ::testing::StartsWith;
using testing::Succeeds;

// Packets are spelled out here, so that these tests do not rely on the codec.

std::string U16(size_t value) { return {static_cast<char>(value >> 8), static_cast<char>(value)}; }
// An MQTT string: two bytes of length, high byte first, then the text. Text("t") is 00 01 74. The
// length field ends at 65,535, so a longer text would get a wrong prefix.
std::string Text(std::string_view text) { return U16(text.size()).append(text); }

// Puts the first byte and the remaining length before the body. The length goes out seven bits at
// a time, lowest first, with the top bit set while more follows: a body of 200 bytes gets C8 01,
// as 200 is 72 + 1 * 128. Up to 127 bytes, one length byte is enough.
std::string Packet(int first_byte, std::string_view body = "") {
  std::string bytes(1, static_cast<char>(first_byte));
  size_t length = body.size();
  for (; length > 127; length >>= 7) {
    // The cast keeps the low eight bits only; higher ones come in later rounds.
    bytes += static_cast<char>(length | 128);
  }
  return (bytes += static_cast<char>(length)).append(body);
}

// Bits of the flags byte in a CONNECT.
constexpr int kClean = 0x02;
constexpr int kWill = 0x04;

// `further` holds the fields behind the client ID, in the order that MQTT sets: will topic, will
// message, user name, password. It must fit the flags, which nothing here checks. The long default
// keep-alive stays out of the way of tests that leave a peer idle.
std::string Connect(std::string_view id, int flags = kClean, std::string_view further = "",
                    size_t keep_alive = 600) {
  return Packet(0x10, Text("MQTT") + '\4' + static_cast<char>(flags) + U16(keep_alive) +
                          Text(id).append(further));
}

// Low bits of the first byte of a PUBLISH.
constexpr int kRetain = 0x1;
constexpr int kQos1 = 0x2;
constexpr int kQos2 = 0x4;
constexpr int kDup = 0x8;

// The identifier is on the wire only above QoS 0, and `id` is ignored otherwise. Publish("t", "x")
// is 30 04 00 01 74 78; with kQos1 it is 32 06 00 01 74 00 01 78.
std::string Publish(std::string_view topic, std::string_view payload, int flags = 0,
                    size_t id = 1) {
  const std::string identifier = (flags & (kQos1 | kQos2)) != 0 ? U16(id) : "";
  return Packet(0x30 | flags, (Text(topic) + identifier).append(payload));
}

// One SUBSCRIBE that names the same filter `times` times, each at QoS 0. Tests use it to give the
// broker much work, or a long packet, in a single request.
std::string Subscribe(std::string_view filter, int times) {
  std::string body = U16(1);
  for (int i = 0; i < times; ++i) {
    body += Text(filter) + '\0';
  }
  return Packet(0x82, body);
}

std::string Connack(int code, bool present = false) {
  return Packet(0x20, std::string{static_cast<char>(present), static_cast<char>(code)});
}
std::string Puback(size_t id) { return Packet(0x40, U16(id)); }
std::string Pubrec(size_t id) { return Packet(0x50, U16(id)); }
std::string Pubrel(size_t id) { return Packet(0x62, U16(id)); }
std::string Pubcomp(size_t id) { return Packet(0x70, U16(id)); }
const std::string kPingreq = Packet(0xC0);
const std::string kPingresp = Packet(0xD0);
const std::string kDisconnect = Packet(0xE0);

// A client that is as well or badly behaved as its test wants.
class Peer {
 public:
  explicit Peer(std::string_view address, const std::optional<net::TlsConfig>& tls = std::nullopt)
      : conn_(net::Dial({}, address, net::After(kPatience), tls).value()) {}

  // False once the broker has dropped the connection, which some tests use as the end of a loop.
  bool Send(std::string_view bytes) {
    return conn_->Write(bytes, net::After(kPatience)).has_value();
  }

  // The next packet, or nothing once the connection has ended.
  std::string Next() {
    // `header` counts the bytes of the fixed header read so far. For 30 C8 01, the first round
    // adds 72 and the second 1 << 7, which gives a length of 200 and a header of 3, so that 203
    // bytes are taken.
    size_t length = 0;
    size_t header = 1;
    do {
      if (!Fill(header + 1)) {
        return "";
      }
      length |= static_cast<size_t>(received_[header] & 127) << 7 * (header - 1);
    } while ((received_[header++] & 128) != 0);
    // Kept for ID, which has to know where the body of this packet starts.
    header_ = header;
    return Take(header + length);
  }

  // Gives exactly `size` bytes, or none if the connection ends before that many have come. What
  // has arrived by then stays in the buffer.
  std::string Take(size_t size) {
    std::string bytes = Fill(size) ? received_.substr(0, size) : "";
    received_.erase(0, bytes.size());
    return bytes;
  }

  // An empty answer means that the connection has ended, be it before the request was sent or
  // before a whole packet came back. Tests compare with "" to see that a peer was dropped.
  std::string Ask(std::string_view bytes) { return Send(bytes) ? Next() : ""; }

  // The identifier of the PUBLISH that Next has just returned. Its topic must have one byte.
  size_t ID(std::string_view publish) const {
    // The body starts with two bytes of topic length and one of topic, so the identifier is at
    // offset 3. In 32 05 00 01 74 00 09 the body starts at 2, and bytes 5 and 6 give 9. The inner
    // casts keep bytes from 128 up from turning negative.
    return static_cast<size_t>(static_cast<std::uint8_t>(publish.at(header_ + 3)) << 8 |
                               static_cast<std::uint8_t>(publish.at(header_ + 4)));
  }

  // Expects the SUBACK as the very next packet, granting the QoS asked for, so nothing else may be
  // on its way to the peer. A retained message comes after it and is left for Next.
  void Subscribe(std::string_view filter, char qos) {
    EXPECT_EQ(Ask(Packet(0x82, U16(9) + Text(filter) + qos)), Packet(0x90, U16(9) + qos));
  }

  // Whether the broker has handled all that was sent, and has sent nothing.
  bool Quiet() { return Ask(kPingreq) == kPingresp; }

  // Ends the connection without a DISCONNECT, so that the broker has to publish the will.
  void Vanish() { conn_->Close(); }

 private:
  // Reads until at least `size` bytes are buffered. A read may bring more than that, which stays
  // for the next packet.
  bool Fill(size_t size) {
    std::array<char, 4096> buffer;
    while (received_.size() < size) {
      const auto count = conn_->Read(buffer, net::After(kPatience));
      if (!count) {
        // A closed connection is an answer that tests may want, but silence for this long is a
        // failure, so that a hanging broker does not pass for one that has hung up.
        EXPECT_FALSE(count.error().Is(net::Failure::kTimeout));
        return false;
      }
      received_.append(buffer.data(), *count);
    }
    return true;
  }

  std::unique_ptr<net::Conn> conn_;
  std::string received_;
  size_t header_ = 0;
};

class ServerTest : public ::testing::Test {
 protected:
  // Lets the system choose a free port, and returns only when the broker has published it, as
  // Address would otherwise give port 0. ListenAndServe blocks until Close, hence the thread.
  void Start(Server::Options options = {.connect_timeout = kPatience}) {
    server.emplace(std::move(options));
    listener_ = std::jthread(
        [this] { EXPECT_THAT(server->ListenAndServe("tcp://127.0.0.1:0"), Succeeds()); });
    ASSERT_TRUE(Eventually([&] { return server->Port() != 0; }));
  }

  // Must come before the members are destroyed: listener_ goes first and joins its thread, which
  // returns only after Close, while the server's own destructor would run too late for that.
  // Relies on the test having called Start.
  void TearDown() override { server->Close(); }

  std::string Address() const { return fmt::format("127.0.0.1:{}", server->Port()); }

  // `present` is whether the broker should report that it found a session for the client ID.
  Peer Join(const std::string& connect = Connect(""), bool present = false) const {
    Peer peer(Address());
    EXPECT_EQ(peer.Ask(connect), Connack(0, present));
    return peer;
  }

  Peer Subscribed(std::string_view filter, char qos = 0) const {
    Peer peer = Join();
    peer.Subscribe(filter, qos);
    return peer;
  }

  void PublishLocally(std::string_view topic, std::string_view payload, std::uint8_t qos = 0,
                      bool retain = false) {
    PublishMessage msg;
    ASSERT_TRUE(msg.SetTopic(topic) && msg.SetQoS(qos));
    msg.SetPayload(payload);
    msg.SetRetain(retain);
    ASSERT_TRUE(server->Publish(msg));
  }

  // The returned pointer is what identifies the subscription, so a test that wants to unsubscribe
  // has to keep it.
  Subscriber SubscribeLocally(std::string_view filter, OnPublishFunc callback) {
    Subscriber subscriber = std::make_shared<OnPublishFunc>(std::move(callback));
    EXPECT_THAT(server->Subscribe(filter, 2, subscriber), Succeeds());
    return subscriber;
  }

  // Declared first and so destroyed last, which lets it capture what the server logs while it
  // closes.
  const testing::LogCapture log;
  // One such message fits into a ring of the default 256 KiB, but a second does not fit beside it.
  const std::string bulk = std::string(200'000, 'x');
  std::optional<Server> server;

 private:
  std::jthread listener_;
};

TEST_F(ServerTest, RefusesBadHandshakes) {
  // With a limit of a day, a peer that is dropped must have been dropped for what it sent, not for
  // being slow.
  Start({.authenticator = "mockFailure", .connect_timeout = 24h});
  // Four of these take 4 * 65,537 = 262,148 bytes, just over the 262,144 of a default ring. The
  // handshake must take such a CONNECT all the same and get as far as the password.
  const std::string longest = Text(std::string(65'535, 'x'));
  const std::pair<std::string, std::string> cases[] = {
      {Packet(0x10, Text("MQTT") + "\5\2" + U16(0) + Text("")), Connack(1)},
      {Connect("", 0), Connack(2)},
      {Connect("id", 0xC4, longest + longest + longest + longest), Connack(4)},
      {kPingreq, ""},
      {"\x10\x80\x80\x80\x80", ""},
      {"\x10\xFF\xFF\xFF\x7F", ""},  // Without waiting for the 256 MiB.
  };
  for (const auto& [request, answer] : cases) {
    Peer peer(Address());
    EXPECT_EQ(peer.Ask(request), answer);
    EXPECT_EQ(peer.Next(), "");
  }
  // Just one of the cases reaches the authenticator; the others fail while the packet is read.
  EXPECT_EQ(log.Count("failed: auth: Authentication failure"), 1);
  // A server with an unknown name can be constructed; the error comes out of its first operation.
  EXPECT_THAT(Server({.authenticator = "nobody"}).Publish({}),
              Fails("session: unknown provider \"nobody\""));
}

TEST_F(ServerTest, DropsAPeerThatSendsNoConnect) {
  // The peer sends nothing, so only this limit can end the connection, and no CONNACK comes before
  // the end.
  Start({.connect_timeout = 10ms});
  EXPECT_EQ(Peer(Address()).Next(), "");
}

TEST_F(ServerTest, PublishesTheWillAfterABrokenOrSilentConnection) {
  Start({.buffer_size = 1, .connect_timeout = kPatience});
  Peer watcher = Subscribed("w");
  // Two bytes of topic length, one of topic and 16,378 of payload make a body of 16,381; with
  // three bytes of header that is 16,384, the size of the ring. The SUBSCRIBE below comes to
  // 16,385.
  const std::string fills_the_ring = Publish("t", std::string(16'384 - 6, 'x'));
  const std::string one_byte_more =
      Packet(0x82, U16(1) + Text(std::string(16'384 - 7, 'x')) + '\0');
  // In turn: a packet too long for the ring, a packet type that MQTT reserves, a PUBLISH whose
  // topic is a wildcard, and a length that does not end within four bytes.
  for (const std::string& last :
       {one_byte_more, Packet(0xF0), Packet(0x30, Text("+")), "\x30\x80\x80\x80\x80"s}) {
    Peer peer = Join(Connect("", kClean | kWill, Text("w") + Text("")));
    // The PINGRESP as next packet shows that a PUBLISH of just the ring's size and a second
    // CONNECT are both survived, and that neither is answered.
    EXPECT_EQ(peer.Ask(fills_the_ring + Connect("again") + kPingreq), kPingresp);
    EXPECT_EQ(peer.Ask(last), "");
    EXPECT_EQ(watcher.Next(), Publish("w", ""));
  }
  // This peer keeps its socket open but sends nothing, so its keep-alive of one second has to end
  // it.
  const Peer silent = Join(Connect("", kClean | kWill, Text("w") + Text("silent"), 1));
  EXPECT_EQ(watcher.Next(), Publish("w", "silent"));
}

TEST_F(ServerTest, GivesEachDeliveryItsOwnIdentifierAndNoDup) {
  Start();
  Peer subscriber = Subscribed("t", 2);
  std::set<size_t> ids;
  for (const std::string_view payload : {"one", "two"}) {
    Peer publisher = Join();
    // Sent twice under one identifier, as after a lost PUBREC. Both get a PUBREC, but the
    // subscriber hears nothing before the PUBREL and then gets a single copy.
    EXPECT_EQ(publisher.Ask(Publish("t", payload, kQos2 | kDup | kRetain)), Pubrec(1));
    EXPECT_EQ(publisher.Ask(Publish("t", payload, kQos2 | kDup | kRetain)), Pubrec(1));
    EXPECT_TRUE(subscriber.Quiet());
    EXPECT_EQ(publisher.Ask(Pubrel(1)), Pubcomp(1));
    const std::string delivered = subscriber.Next();
    // The flags that the publisher set for duplicate and retain are not passed on to a
    // subscription that already exists.
    EXPECT_EQ(delivered, Publish("t", payload, kQos2, subscriber.ID(delivered)));
    ids.insert(subscriber.ID(delivered));
  }
  // Subscribing again brings the retained message, "two" as the later one, now with the retain
  // flag and at the new QoS.
  subscriber.Subscribe("t", 1);
  const std::string retained = subscriber.Next();
  EXPECT_EQ(retained, Publish("t", "two", kQos1 | kRetain, subscriber.ID(retained)));
  ids.insert(subscriber.ID(retained));
  // None of the three has been acknowledged yet, so no identifier may have been used again.
  EXPECT_EQ(ids.size(), 3);
  EXPECT_EQ(subscriber.Ask(Pubrec(*ids.begin())), Pubrel(*ids.begin()));
}

TEST_F(ServerTest, SubscribesRetainsAndClears) {
  Start();
  PublishLocally("/lamp", "on", 1, true);
  Peer peer = Join();
  // Three filters, three results: the first is malformed, as # may only come last, and the third
  // asks for QoS 3, which does not exist. Both get 0x80 without spoiling the valid one between
  // them. The expected string needs its s suffix because of the zero byte inside.
  EXPECT_EQ(peer.Ask(Packet(
                0x82, U16(5) + Text("a/#/b") + '\0' + Text("/lamp") + '\0' + Text("c") + '\3')),
            Packet(0x90, U16(5) + "\x80\0\x80"s));
  EXPECT_EQ(peer.Next(), Publish("/lamp", "on", kRetain));

  PublishLocally("hall/lamp", "another lamp");
  EXPECT_EQ(Join().Ask(Publish("/lamp", "", kQos1 | kRetain)), Puback(1));
  EXPECT_EQ(peer.Next(), Publish("/lamp", ""));
  // Nothing is retained any more: /lamp has just been cleared, and hall/lamp was published without
  // the retain flag.
  EXPECT_TRUE(Subscribed("#").Quiet());

  EXPECT_EQ(peer.Ask(Packet(0xA2, U16(6) + Text("/lamp"))), Packet(0xB0, U16(6)));
  PublishLocally("/lamp", "off");
  EXPECT_TRUE(peer.Quiet());
}

TEST_F(ServerTest, SendsNoRetainedMessageBehindALiveOne) {
  constexpr int kFilters = 500;  // So that the publisher has time to get in between.
  Start();
  PublishLocally("t", "x", 0, true);
  // Publishes without a pause until the end of the test, where the destructor of the jthread
  // requests the stop and joins it, before TearDown closes the server.
  const std::jthread publisher([&](const std::stop_token& stop) {
    while (!stop.stop_requested()) {
      PublishLocally("t", "x", 0, true);
    }
  });
  for (int i = 0; i < 10; ++i) {
    Peer peer = Join();
    ASSERT_THAT(peer.Ask(Subscribe("t", kFilters)), StartsWith("\x90"));
    // All 500 retained copies must come in one run. A live message, which lacks the retain flag,
    // would fail the comparison if it got in between, and has to be the one right after them.
    for (int j = 0; j < kFilters; ++j) {
      ASSERT_EQ(peer.Next(), Publish("t", "x", kRetain));
    }
    ASSERT_EQ(peer.Next(), Publish("t", "x"));
  }
}

TEST_F(ServerTest, FetchesRetainedMessagesOnlyAsFastAsThePeerReads) {
  Start();
  PublishLocally("t", bulk, 0, true);
  Peer peer = Join();
  // The peer reads the SUBACK and then stops. The 1,000 copies would come to 200 MB, far more than
  // the ring and the sockets hold, so the broker must be stuck partway through the filters.
  EXPECT_THAT(peer.Ask(Subscribe("t", 1000)), StartsWith("\x90"));
  EXPECT_LT(log.Count("Subscribing topic"), 1000);
}

TEST_F(ServerTest, DrainsUntilAllIsAcknowledged) {
  Start();
  Peer peer = Subscribed("t", 2);
  PublishLocally("t", "x", 2);
  std::atomic<bool> drained = false;
  const std::jthread stopper([&] {
    // The deadline is twice what the peer waits for a packet, so Drain has to return because of
    // the PUBCOMP and not because time is up.
    server->Drain(conc::Clock::now() + 2 * kPatience);
    drained = true;
    server->Close();
  });
  const size_t id = peer.ID(peer.Next());
  EXPECT_EQ(peer.Ask(Pubrec(id)), Pubrel(id));
  EXPECT_TRUE(peer.Quiet());
  // The client has the message, but the exchange at QoS 2 is complete only with its PUBCOMP, so
  // Drain must still wait here.
  EXPECT_FALSE(drained);
  EXPECT_EQ(peer.Ask(Pubcomp(id)), "");
}

TEST_F(ServerTest, ResumesASessionWithoutItsLeftovers) {
  Start();
  Peer first = Join(Connect("id", 0));
  first.Subscribe("t", 0);
  // Left without its PUBREL when the connection ends, so the session holds a message that is not
  // released.
  EXPECT_EQ(first.Ask(Publish("t", "released late", kQos2, 5)), Pubrec(5));
  EXPECT_EQ(first.Ask(kDisconnect), "");

  Peer second = Join(Connect("id", 0), true);
  EXPECT_EQ(second.Ask(Publish("t", "new", kQos2, 1)), Pubrec(1));
  // Second never subscribed, so getting this shows that the subscription of first has survived. It
  // also shows that message 1 does not queue behind the unreleased message 5.
  EXPECT_EQ(second.Ask(Pubrel(1)), Publish("t", "new"));
  EXPECT_EQ(second.Next(), Pubcomp(1));
  EXPECT_EQ(second.Ask(Pubrel(5)), Publish("t", "released late"));
}

TEST_F(ServerTest, KeepsConnectionsWithOneClientIDApart) {
  Start();
  Peer watcher = Subscribed("#");
  Peer first = Join(Connect("id", kClean | kWill, Text("w") + Text("first")));
  first.Subscribe("shared", 0);
  // A second connection under the same client ID joins the session that first has open and does
  // not push first out.
  Peer second = Join(Connect("id", kWill, Text("w") + Text("second")), true);
  Peer third = Join(Connect("id", kWill, Text("w") + Text("third")), true);
  // A DISCONNECT discards the will, so "third" must never reach the watcher.
  EXPECT_EQ(third.Ask(kDisconnect), "");
  Join(Connect("other", kClean | kWill, Text("w/#") + Text("no topic"))).Vanish();
  first.Vanish();
  EXPECT_EQ(watcher.Next(), Publish("w", "first"));

  // It was first that subscribed to this topic. Its leaving must not take the session away from
  // those that still use it.
  EXPECT_EQ(second.Ask(Publish("shared", "x")), Publish("shared", "x"));
  EXPECT_EQ(watcher.Next(), Publish("shared", "x"));
  second.Vanish();
  EXPECT_EQ(watcher.Next(), Publish("w", "second"));
  // By now first, second, third and the one with the unusable will topic have ended, which makes
  // four of these lines.
  ASSERT_TRUE(Eventually([&] { return log.Count(") Sent ") == 4; }));
  Join(Connect("id", 0), true);
  EXPECT_TRUE(watcher.Quiet());
  // Only first and second: third said goodbye, and a will cannot go to a topic with a wildcard.
  EXPECT_EQ(log.Count("sending Will"), 2);
}

TEST_F(ServerTest, PassesOverAPublishLongerThanItsRing) {
  Start({.buffer_size = 16'384, .connect_timeout = kPatience});
  Peer subscriber = Subscribed("t");
  Peer publisher = Join();
  const std::string payload(20'000, 'x');
  // The message is dropped but still acknowledged, as the publisher would otherwise wait or send
  // it again.
  EXPECT_EQ(publisher.Ask(Publish("t", payload, kQos1, 7)), Puback(7));
  EXPECT_EQ(publisher.Ask(Publish("t", payload, kQos2, 8)), Pubrec(8));
  EXPECT_EQ(publisher.Ask(Pubrel(8)), Pubcomp(8));
  EXPECT_TRUE(publisher.Send(Publish("t", payload) + Publish("t", "small")));
  EXPECT_EQ(subscriber.Next(), Publish("t", "small"));
  // With an identifier the packet has 4 + 2 + 1 + 2 + 20,000 = 20,009 bytes. The one at QoS 0
  // lacks the identifier, has 20,007 and so is not counted here.
  EXPECT_EQ(log.Count("Passing over a message of 20009 bytes on topic t, more than the buffer of "
                      "16384 bytes"),
            2);

  // Another packet cannot be left out.
  EXPECT_EQ(publisher.Ask(Subscribe("t", 5'000)), "");
  EXPECT_EQ(log.Count("Error peeking next message: bufio: buffer full"), 1);
}

TEST_F(ServerTest, DropsPeersThatStopReading) {
  Start({.connect_timeout = kPatience, .stall_timeout = 200ms});
  Peer deaf = Join(Connect("deaf"));
  deaf.Subscribe("t", 0);
  // Publishes again and again, as the socket buffers swallow some messages before the ring stays
  // full.
  EXPECT_TRUE(Eventually([&] {
    PublishLocally("t", bulk);
    return log.Count("/deaf) Peer has stopped reading") > 0;
  }));

  // Its processor waits for its own ring, and its receiver for the processor.
  Peer echo = Join(Connect("echo"));
  echo.Subscribe("e", 1);
  // Echo receives its own messages but never reads, so the broker's answers pile up until it gives
  // up on the connection, and Send fails.
  while (echo.Send(Publish("e", bulk, kQos1))) {
  }
  EXPECT_EQ(log.Count("/echo) Peer has stopped reading"), 1);
}

TEST_F(ServerTest, DropsPeersThatNeverAcknowledge) {
  Start({.connect_timeout = kPatience, .stall_timeout = 1s});
  Peer subscriber = Subscribed("t", 1);
  size_t delivered = 0;
  // Reads each message but never acknowledges it, until the connection ends. The bound of 1,000
  // only keeps a broker without a limit from looping forever.
  do {
    PublishLocally("t", bulk, 1);
  } while (!subscriber.Next().empty() && ++delivered < 1000);
  // The limit counts whole packets, header included, and closes the connection at the first one
  // that no longer fits.
  EXPECT_EQ(delivered, sessions::Ackqueue::kMaxBytes / Publish("t", bulk, kQos1).size());
  EXPECT_EQ(log.Count("Too many unacknowledged messages"), 1);

  Peer publisher = Join();
  size_t held = 0;
  // The same limit in the other direction: messages at QoS 2 that the broker must hold because
  // their PUBREL never comes. They have the same size, so as many fit.
  while (held < 1000 && !publisher.Ask(Publish("t", bulk, kQos2, held + 1)).empty()) {
    ++held;
  }
  EXPECT_EQ(held, delivered);
}

TEST_F(ServerTest, WaitsForAPeerThatIsBehindByEveryIdentifier) {
  Start({.connect_timeout = kPatience, .stall_timeout = kPatience});
  Peer peer = Subscribed("t", 1);
  conc::Signal go;
  const std::jthread publisher([&](const std::stop_token& stop) {
    // Uses up the identifiers 1 to 65,535; MQTT does not allow 0.
    for (int i = 0; i < 65'535; ++i) {
      PublishLocally("t", "", 1);
    }
    // A test that ends early stops the thread instead of notifying it, and then nothing more is
    // published.
    if (go.Wait(stop) == conc::Signal::Wake::kNotified) {
      PublishLocally("t", "last", 1);
    }
  });
  const size_t oldest = peer.ID(peer.Next());
  // The first has been read already, so these are the rest, all of one size.
  peer.Take(65'534 * Publish("t", "", kQos1).size());
  // The copy for "#" goes into the ring just before the one for "t" would. The sender, idle since
  // the SUBACK, is woken for it only when the publisher flushes its wake-ups, which it does before
  // it waits: a "last" at QoS 1 that had not waited would be ahead of the PINGRESP.
  peer.Subscribe("#", 0);
  go.Notify();
  EXPECT_EQ(peer.Next(), Publish("t", "last"));
  EXPECT_TRUE(peer.Quiet());
  // The PUBACK frees one identifier, and the waiting message goes out at once under that same
  // number.
  EXPECT_EQ(peer.Ask(Puback(oldest)), Publish("t", "last", kQos1, oldest));
}

TEST_F(ServerTest, PeersFloodEachOtherThroughFullRings) {
  Start({.buffer_size = 1, .connect_timeout = kPatience, .stall_timeout = kPatience});
  constexpr size_t kCount = 3000;
  // The number, padded with spaces on the left to a width between 1 and 3,000, so that packets
  // meet the end of the ring at changing offsets. Message 1 is 8 wide, 428 is 2,997 and 429 is 4.
  // The width is a minimum, so 3,000 with a width of 1 still keeps its four digits.
  const auto payload = [](size_t i) { return fmt::format("{:>{}}", i, 1 + i * 7 % 3000); };
  std::array peers = {Subscribed("a", 1), Subscribed("b", 1)};
  const auto flood = [&](Peer& peer, std::string_view topic) {
    // Writes on a thread of its own, because a peer that finished writing before it read would
    // fill its ring and stall.
    const std::jthread writer([&] {
      for (size_t i = 1; i <= kCount; ++i) {
        ASSERT_TRUE(peer.Send(Publish(topic, payload(i), kQos1, i)));
      }
    });
    for (size_t acked = 0, delivered = 0; acked + delivered < 2 * kCount;) {
      const std::string packet = peer.Next();
      // PUBACKs and deliveries may mix in any way, but each kind has to arrive complete and in
      // order.
      ASSERT_TRUE(packet.starts_with('\x40') ? packet == Puback(++acked)
                                             : packet.ends_with(payload(++delivered)));
    }
  };
  // Each peer publishes on the topic of the other, so both are publisher and slow reader at once.
  const std::jthread other([&] { flood(peers[0], "b"); });
  flood(peers[1], "a");
}

TEST_F(ServerTest, NothingWaitsBehindACallbackThatOutlivesItsSubscription) {
  Start();
  Peer watcher = Subscribed("t");
  std::promise<void> release;
  std::atomic<bool> entered = false;
  Subscriber blocker = SubscribeLocally(
      "t", [&, released = release.get_future().share()](const PublishMessage& msg) -> Result<> {
        entered = true;
        released.wait();
        return Errorf("callback saw {}", msg.Payload());
      });
  Peer behind = Subscribed("t");

  Peer publisher = Join();
  // The PUBACK must come although the callback does not return before release is set.
  EXPECT_EQ(publisher.Ask(Publish("t", "x", kQos1)), Puback(1));
  EXPECT_EQ(watcher.Next(), Publish("t", "x"));
  EXPECT_TRUE(Eventually([&] { return entered.load(); }));
  // Succeeds while the callback is still running, so it must not wait for it.
  EXPECT_THAT(server->Unsubscribe("t", blocker), Succeeds());
  // Gives up the test's own reference, after which only the broker can keep the callback alive.
  const std::weak_ptr<const OnPublishFunc> callback = std::exchange(blocker, nullptr);
  release.set_value();

  // This peer subscribed after the blocking callback. Neither the wait nor the error that the
  // callback returns may cost it the message.
  EXPECT_EQ(behind.Next(), Publish("t", "x"));
  EXPECT_EQ(log.Count("callback saw x"), 1);
  EXPECT_TRUE(Eventually([&] { return callback.expired(); }));
}

TEST_F(ServerTest, CloseFreesPublishersAndEndsAllClients) {
  // With limits of a day, only Close can free whoever waits here.
  Start({.buffer_size = 1, .connect_timeout = 24h, .stall_timeout = 24h});
  std::atomic<int> wills = 0;
  const Subscriber counter = SubscribeLocally("w", [&](const PublishMessage&) {
    ++wills;
    return Result<>();
  });
  // Has no handshake behind it, so Close must also end connections that are still waiting for
  // their CONNECT.
  const Peer mute(Address());
  Peer deaf = Join(Connect("deaf", kClean | kWill, Text("d") + Text("")));
  deaf.Subscribe("bulk", 0);

  // The first of these waits for the deaf peer, and the rest are after Close.
  std::list<std::jthread> threads;
  threads.emplace_back([&] {
    for (int i = 0; i < 10; ++i) {
      PublishLocally("bulk", std::string_view(bulk).substr(0, 16'000));
    }
  });
  constexpr int kVisits = 20;  // Each of the 16 visitors comes and goes so often, or until Close.
  for (int i = 0; i < 16; ++i) {
    threads.emplace_back([&, i, address = Address()] {
      // 16 visitors share four client IDs, so sessions are opened and released by several at once.
      // The odd ones ask for a clean session: visitor 1 is id1 with flags 6, visitor 2 is id2 with
      // flags 4.
      const std::string visit =
          Connect(fmt::format("id{}", i % 4), i % 2 * kClean | kWill, Text("w") + Text("gone")) +
          Packet(0x82, U16(1) + Text("+") + '\2') + Publish("t", "x", kQos2 | kRetain) + Pubrel(1);
      std::array<char, 64> answer{};
      for (int j = 0; j < kVisits; ++j) {
        const auto conn = net::Dial({}, address);
        // Close has shut the listener.
        if (!conn) {
          break;
        }
        std::ignore = (*conn)->Write(visit, net::After(kPatience));
        // Takes whatever comes first and leaves without a DISCONNECT, so that the will is due.
        std::ignore = (*conn)->Read(answer, net::After(kPatience));
      }
    });
  }
  // At most 320 visits are made, so at 41 wills Close usually still meets visitors coming and
  // going.
  EXPECT_TRUE(Eventually([&] { return wills > 40; }));
  server->Close();
  // Joins all threads, so that the counts below are final.
  threads.clear();

  // All clients that got through the handshake had a will and none sent a DISCONNECT, so the two
  // numbers must agree.
  EXPECT_EQ(log.Count("Connection established"), log.Count("sending Will"));
  EXPECT_THAT(server->Unsubscribe("w", counter), Succeeds());
  EXPECT_THAT(server->Subscribe("w", 0, counter), Succeeds());
  // The stores have let go of the subscriber, and the Subscribe after Close has not taken hold of
  // it again.
  EXPECT_EQ(counter.use_count(), 1);
  EXPECT_THAT(server->ListenAndServe("tcp://127.0.0.1:0"), Succeeds());
}

// Accepts everybody, and holds up the handshakes while it is told to. Keeps its clients while it
// knows them.
class Doorkeeper final : public auth::Authenticator {
 public:
  static constexpr std::string_view kName = "doorkeeper";

  // Registered once for the whole process, as the tests share one registry of names. State
  // therefore outlives a test, and Reset has to come first in each that uses it.
  static Doorkeeper& Registered() {
    static const auto doorkeeper = [] {
      auto made = std::make_shared<Doorkeeper>();
      EXPECT_THAT(auth::Register(kName, made), Succeeds());
      return made;
    }();
    return *doorkeeper;
  }

  Result<auth::Login> Authenticate(std::string_view user,
                                   std::string_view /*password*/) const override {
    auto state = state_.Lock();
    // Counted before the wait, so that AwaitEntered also sees a handshake that is being held up.
    ++state->entered;
    changed_.notify_all();
    // Gives up the lock while it waits; Hold and Know could not get in otherwise.
    changed_.wait(state, [&] { return !state->holding; });
    return auth::Login{.user = std::string(user)};
  }

  // Unlike Authenticate, refuses users that are not known, so one can get in and be thrown out by
  // the next recheck.
  Result<> Recheck(const auth::Login& login) const override {
    if (state_.Lock()->known.contains(login.user)) {
      return {};
    }
    return Errorf("{} is unknown", login.user);
  }

  // Forgets what an earlier test has done.
  void Reset(std::set<std::string> users) { *state_.Lock() = {.known = std::move(users)}; }

  void Know(std::set<std::string> users) { state_.Lock()->known = std::move(users); }

  void Hold(bool holding) {
    state_.Lock()->holding = holding;
    changed_.notify_all();
  }

  // Waits until that many handshakes have asked it.
  void AwaitEntered(int count) const {
    auto state = state_.Lock();
    changed_.wait(state, [&] { return state->entered >= count; });
  }

 private:
  struct State {
    std::set<std::string> known;
    bool holding = false;
    int entered = 0;
  };

  mutable conc::Guarded<State> state_;
  // The _any variant, as it waits on the lock that Guarded hands out and not on a
  // std::unique_lock.
  mutable std::condition_variable_any changed_;
};

// The user name is the client ID too, so that log labels name the user.
std::string ConnectAs(std::string_view user) {
  constexpr int kUserName = 0x80;
  return Connect(user, kClean | kUserName, Text(user));
}

TEST_F(ServerTest, ReauthenticationClosesRefusedConnectionsAndCatchesHandshakesUnderWay) {
  Doorkeeper& doorkeeper = Doorkeeper::Registered();
  doorkeeper.Reset({"kept", "late"});
  Start({.authenticator = std::string(Doorkeeper::kName), .connect_timeout = kPatience});
  Peer kept = Join(ConnectAs("kept"));
  Peer dropped = Join(ConnectAs("dropped"));
  server->Reauthenticate();
  EXPECT_EQ(dropped.Next(), "");
  EXPECT_TRUE(
      log.Await("/dropped) Closing connection, as its login is refused now: dropped is "
                "unknown"));

  // Asked before the change, and admitted only after the check of the others: refused as if it
  // came after.
  Peer refused = Join(ConnectAs("refused"));
  doorkeeper.Hold(true);
  Peer late(Address());
  // Only sent, without waiting for the CONNACK, which cannot come while the doorkeeper holds up
  // the handshake.
  late.Send(ConnectAs("late"));
  // Kept, dropped and refused were the first three to ask, so the fourth is late.
  doorkeeper.AwaitEntered(4);
  doorkeeper.Know({"kept"});
  server->Reauthenticate();
  // Shows that the recheck has gone through the open connections while late was not among them
  // yet.
  EXPECT_TRUE(log.Await("refused is unknown"));
  doorkeeper.Hold(false);
  // Accepted by Authenticate, but the count of rechecks has changed since it was asked, so the
  // handshake asks once more and hears that late is not known any longer.
  EXPECT_EQ(late.Next(), Connack(4));
  EXPECT_EQ(late.Next(), "");
  EXPECT_TRUE(log.Await("late is unknown"));
  EXPECT_TRUE(kept.Quiet());
  // One line each for dropped, refused and late.
  EXPECT_EQ(log.Count("Closing connection, as"), 3);
}

TEST_F(ServerTest, ServesTls) {
  Start();
  const testing::ScratchDir dir;
  const auto files = testing::GenerateCertificates(dir);
  // A second accept loop on the same server, next to the plain one that Start runs.
  const std::jthread listener([&] {
    const auto tls = net::TlsConfig::ForServer(files.server_cert_file, files.server_key_file);
    EXPECT_THAT(server->ListenAndServeTLS("tcp://127.0.0.1:0", *tls), Succeeds());
  });
  EXPECT_TRUE(Eventually([&] { return server->PortTLS() != 0; }));
  Peer peer(fmt::format("127.0.0.1:{}", server->PortTLS()),
            *net::TlsConfig::ForClient(files.ca_cert_file, false));
  EXPECT_EQ(peer.Ask(Connect("")), Connack(0));
  peer.Subscribe("t", 0);
  // EXPECT_TRUE and not EXPECT_EQ, which would print 200,000 bytes twice on failure.
  EXPECT_TRUE(peer.Ask(Publish("t", bulk)) == Publish("t", bulk));
  EXPECT_THAT(server->ListenAndServe("tcp://" + Address()), Fails(HasSubstr("already in use")));
  // Needed here and not just in TearDown, as the listener thread is joined at the end of this
  // scope.
  server->Close();
}

TEST_F(ServerTest, RelaysWebSockets) {
  Start();
  const testing::HttpPeer http(WebsocketHandler{.port = [this] { return server->Port(); }});
  // The second byte carries the mask bit and the length, which works for payloads of up to 125
  // bytes only.
  const auto frame = [](char first_byte, const std::string& payload) {
    return std::string{first_byte, static_cast<char>(128 | payload.size()), 0, 0, 0, 0} + payload;
  };
  const std::string connect = Connect("", kClean | kWill, Text("w") + Text("gone"));
  Peer watcher = Subscribed("w");
  Peer peer(http.Address());
  // Cuts the CONNECT in two after five bytes and sends the rest as a text frame. The broker must
  // see one unbroken stream, and the text frame is logged but relayed all the same.
  peer.Send(
      "GET / HTTP/1.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Key: k\r\n"
      "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Protocol: mqtt\r\n\r\n" +
      frame('\x82', connect.substr(0, 5)) + frame('\x81', connect.substr(5)));
  std::string head;
  // Goes byte by byte, so that no part of the first frame is taken along with the head. The bound
  // ends the loop if the connection does.
  for (int i = 0; i < 1000 && !head.ends_with("\r\n\r\n"); ++i) {
    head += peer.Take(1);
  }
  EXPECT_THAT(head, HasSubstr("Sec-WebSocket-Protocol: mqtt"));
  // A binary frame of four bytes, which are the CONNACK.
  EXPECT_EQ(peer.Take(6), "\x82\4" + Connack(0));
  EXPECT_EQ(log.Count("Non binary websocket message"), 1);

  peer.Send(frame('\x82', ""));
  // The will shows that the broker's side of the relay has ended without a DISCONNECT.
  EXPECT_EQ(watcher.Next(), Publish("w", "gone"));
}

}  // namespace
}  // namespace ostrel::mqttbroker::service
