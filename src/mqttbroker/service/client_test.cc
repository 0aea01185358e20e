/*
 * Runs the client against a real Mosquitto and against small scripted brokers that answer with
 * hand-written packets. The callbacks of the fixture turn each completion and each received
 * message into a line of text, and the tests wait for a number of lines and compare them. The
 * scripts cover what a real broker cannot be made to do on demand: refusing, staying silent,
 * sending before the SUBACK, and not reading. Scripts and callbacks run on other threads, so
 * events are kept under a lock and `go` signals between a script and its test.
 */
#include "mqttbroker/service/client.h"

#include <atomic>
#include <list>
#include <thread>

#include "lib/conc/signal.h"
#include "lib/testing/eventually.h"
#include "lib/testing/network.h"
#include "lib/testing/process.h"
#include "lib/testing/result.h"
#include "mqttbroker/message/packet.h"
#include "mqttbroker/service/handshake.h"

namespace ostrel::mqttbroker::service {
namespace {

using namespace std::literals;
using namespace message;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using testing::Eventually;
using testing::Fails;
using ::testing::HasSubstr;
using testing::kPatience;
using testing::Succeeds;

// Generous limits, so that a slow machine fails no test. With a stall limit of a day, a broker
// that does not read is never dropped for that reason.
const Client::Options kPatient = {
    .connect_timeout = kPatience, .stall_timeout = 24h, .disconnect_timeout = kPatience};

// Version 4 is MQTT 3.1.1. No keep-alive is set here, so the 30 that Scripted expects is what the
// client fills in.
ConnectMessage Hello(std::string_view client_id = "bridge") {
  ConnectMessage connect;
  EXPECT_TRUE(connect.SetVersion(4) && connect.SetClientID(client_id));
  connect.SetCleanSession(true);
  return connect;
}

PublishMessage Publication(std::string_view payload, std::uint8_t qos = 0) {
  PublishMessage msg;
  EXPECT_TRUE(msg.SetTopic("t") && msg.SetQoS(qos));
  msg.SetPayload(payload);
  return msg;
}

// Asks for QoS 2 on each filter, so that the grants of 1 and 0 in the scripts differ from the
// request.
SubscribeMessage Subscription(std::initializer_list<std::string_view> filters) {
  SubscribeMessage msg;
  for (const std::string_view filter : filters) {
    EXPECT_TRUE(msg.AddTopic(filter, 2));
  }
  return msg;
}

// Notes what the callbacks of a client are told.
class ClientTest : public ::testing::Test {
 protected:
  // A broker that answers the CONNECT with `connack`, and leaves the rest to `script`.
  std::string Scripted(std::string_view connack, std::function<void(net::Conn&)> script) {
    // The handler copies the view `connack`, not its bytes, so callers must pass something that
    // outlives the broker, such as a literal.
    brokers_.emplace_back([=](const conc::Context&, const std::shared_ptr<net::Conn>& conn) {
      std::string bytes;
      ConnectMessage connect;
      ASSERT_THAT(ReadMessage(*conn, net::After(kPatience), bytes, connect), Succeeds());
      EXPECT_EQ(connect.KeepAlive(), 30);
      ASSERT_THAT(conn->Write(connack, net::After(kPatience)), Succeeds());
      script(*conn);
    });
    return "tcp://" + brokers_.back().Address();
  }

  // Waits for at least `count` events, then takes all there are and leaves the list empty for the
  // next call. An extra event that has already come is returned too, and makes an exact comparison
  // fail.
  std::vector<std::string> Events(size_t count) {
    EXPECT_TRUE(Eventually([&] { return events_.Lock()->size() >= count; }));
    return std::exchange(*events_.Lock(), {});
  }

  const OnCompleteFunc completed = [this](const Message& sent, const Message* ack,
                                          const Result<>& outcome) {
    // A QoS 0 publication completes without an acknowledgement, and is noted as "alone".
    const std::string answer(ack != nullptr ? ack->Name() : "alone");
    events_.Lock()->push_back(
        fmt::format("{} {}", sent.Name(), outcome ? answer : outcome.error().Message()));
    return Result<>();
  };
  const OnPublishFunc received = [this](const PublishMessage& msg) {
    events_.Lock()->push_back(fmt::format("{} at {}", msg.Payload(), msg.QoS()));
    return Result<>();
  };
  // A CONNACK: type 0x20, two bytes to follow, no session present, return code 0. The `sv` suffix
  // keeps the zero bytes, at which a plain C string would end.
  static constexpr std::string_view kAccepted = "\x20\2\0\0"sv;
  conc::Signal go;

 private:
  conc::Guarded<std::vector<std::string>> events_;
  // Declared last and so destroyed first, while `go`, which scripts use, still exists.
  std::list<testing::TcpPeer> brokers_;
};

TEST_F(ClientTest, TalksToMosquitto) {
  const testing::ScratchDir dir;
  const auto files = testing::GenerateCertificates(dir);
  const testing::ReservedPort plain;
  const testing::ReservedPort secure;
  // Started by root, Mosquitto would change to a user who cannot read the key.
  const std::string config = fmt::format(
      "user root\nlog_dest none\nallow_anonymous true\nlistener {} 127.0.0.1\n"
      "listener {} 127.0.0.1\ncertfile {}\nkeyfile {}\n",
      plain.Number(), secure.Number(), files.server_cert_file, files.server_key_file);
  // Optional, so that the test can end the broker while the client is connected.
  std::optional<testing::Process> mosquitto;
  mosquitto.emplace(std::vector<std::string>{MOSQUITTO, "-c", dir.Write("config", config)});
  for (const std::uint16_t port : {plain.Number(), secure.Number()}) {
    ASSERT_TRUE(testing::AwaitListener(fmt::format("127.0.0.1:{}", port)));
  }

  // The plain round must come first, as the TLS round takes the broker down. The two rounds cover
  // both ways to end: by the client, and by the loss of the broker.
  for (const bool with_tls : {false, true}) {
    const auto url = fmt::format("tcp://127.0.0.1:{}", (with_tls ? secure : plain).Number());
    const auto tls = net::TlsConfig::ForClient(files.ca_cert_file, false).value();
    Client client(kPatient);
    ASSERT_THAT(
        with_tls ? client.ConnectTLS({}, url, Hello(), tls) : client.Connect({}, url, Hello()),
        Succeeds());
    // "+" matches any topic of one level, so the client gets its own publications to "t" back.
    ASSERT_THAT(client.Subscribe(Subscription({"+"}), completed, received), Succeeds());
    ASSERT_THAT(client.Ping(completed), Succeeds());
    EXPECT_THAT(Events(2), ElementsAre("SUBSCRIBE SUBACK", "PINGREQ PINGRESP"));
    for (const std::uint8_t qos : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{2}}) {
      ASSERT_THAT(client.Publish(Publication("x", qos), completed), Succeeds());
    }
    // Three publications give three completions and three deliveries. How these interleave is not
    // fixed, so the order is left open.
    EXPECT_THAT(Events(6),
                ::testing::UnorderedElementsAre("PUBLISH alone", "PUBLISH PUBACK",
                                                "PUBLISH PUBCOMP", "x at 0", "x at 1", "x at 2"));
    if (with_tls) {
      mosquitto.reset();
    } else {
      client.Disconnect();
    }
    // The client may notice the end a little later, and until then a ping is still accepted, hence
    // the polling.
    EXPECT_TRUE(Eventually([&] {
      const auto ping = client.Ping();
      return !ping && ping.error().Message().ends_with(
                          "/bridge) Error sending PINGREQ message: service: buffer is not ready");
    }));
  }
}

TEST_F(ClientTest, ReportsFailedHandshakes) {
  const auto listen = [](net::Conn& conn) { testing::ReadToEnd(conn); };
  // One client serves all attempts: a failed handshake leaves it unconnected, so the last Connect
  // can still succeed.
  Client client(kPatient);
  EXPECT_THAT(client.Connect({}, "ssl://host:1", Hello()),
              Fails("service: Invalid connection type"));
  EXPECT_THAT(client.Connect({}, Scripted("\x20\2\0\5"sv, listen), Hello()),
              Fails("Connection Refused, not authorized"));
  // Accepts the connection but never answers, so the 50 ms deadline must win over the much longer
  // connect time-out.
  const testing::TcpPeer silent([&](const conc::Context&, const auto& conn) { listen(*conn); });
  EXPECT_THAT(client.Connect({}, "tcp://" + silent.Address(), Hello(), net::After(50ms)),
              Fails(EndsWith("i/o timeout")));

  std::stop_source stop;
  // Cancels only once the CONNECT has been read, and sends no CONNACK, so the client can finish
  // its handshake only by being interrupted.
  const std::string cancelling = Scripted("", [&](net::Conn& conn) {
    stop.request_stop();
    listen(conn);
  });
  EXPECT_THAT(client.Connect(stop.get_token(), cancelling, Hello()), Fails(HasSubstr("closed")));

  const std::string url = Scripted(kAccepted, [&](net::Conn& conn) {
    std::string bytes;
    DisconnectMessage goodbye;
    std::ignore = ReadMessage(conn, net::kNoDeadline, bytes, goodbye);
  });
  ASSERT_THAT(client.Connect({}, url, Hello()), Succeeds());
}

TEST_F(ClientTest, TakesAnyClientIDAndMissesNothingBeforeTheSuback) {
  // As a broker does that has kept the session: what it holds goes out before it reads on.
  const std::string url = Scripted(kAccepted, [](net::Conn& conn) {
    // Two PUBLISH packets to "x": "A" with QoS 0 (0x30, 4 bytes to follow), and "B" with QoS 1
    // (0x32, 6 bytes, packet ID 7).
    ASSERT_TRUE(conn.Write("\x30\4\0\1xA\x32\6\0\1x\0\7B"s, net::After(kPatience)));
    std::string bytes;
    SubscribeMessage request;
    ASSERT_THAT(ReadMessage(conn, net::After(kPatience), bytes, request), Succeeds());
    // The packet ID of the SUBSCRIBE follows its two-byte header, so it is at offset 2. It is
    // copied now because the next ReadMessage reuses `bytes`. The SUBACK grants QoS 1, and a
    // PUBLISH of "C" follows in the same write.
    const std::string suback = "\x90\3" + bytes.substr(2, 2) + "\1\x30\4\0\1xC"s;
    PubackMessage puback;
    ASSERT_THAT(ReadMessage(conn, net::After(kPatience), bytes, puback), Succeeds());
    EXPECT_EQ(puback.PacketID(), 7);
    EXPECT_TRUE(conn.Write(suback, net::After(kPatience)));
    DisconnectMessage goodbye;
    std::ignore = ReadMessage(conn, net::kNoDeadline, bytes, goodbye);
  });
  // The broker's own topic store is called so, and two clients may have one ID.
  std::list<Client> clients;
  for (int i = 0; i < 2; ++i) {
    Client& client = clients.emplace_back(kPatient);
    // Subscribing before Connect takes the path of the pending requests; the subscriber must be in
    // place when "A" arrives.
    ASSERT_THAT(client.Subscribe(Subscription({"x"}), completed, received), Succeeds());
    ASSERT_THAT(client.Connect({}, url, Hello("mem")), Succeeds());
    EXPECT_THAT(Events(4), ElementsAre("A at 0", "B at 1", "SUBSCRIBE SUBACK", "C at 0"));
  }
}

TEST_F(ClientTest, SubscribesTheFiltersThatAreGranted) {
  const std::string url = Scripted(kAccepted, [](net::Conn& conn) {
    std::string bytes;
    SubscribeMessage request;
    ASSERT_THAT(ReadMessage(conn, net::After(kPatience), bytes, request), Succeeds());
    // Return code 0x80 refuses "x" and 0 grants "y" with QoS 0. Both topics then get a message,
    // "X" ahead of "Y", so "Y" as the second event shows that "X" was dropped.
    EXPECT_TRUE(conn.Write("\x90\4" + bytes.substr(2, 2) + "\x80\0"s + "\x30\4\0\1xX\x30\4\0\1yY"s,
                           net::After(kPatience)));
  });
  Client client(kPatient);
  ASSERT_THAT(client.Connect({}, url, Hello()), Succeeds());
  ASSERT_THAT(client.Subscribe(Subscription({"x", "y"}), completed, received), Succeeds());
  EXPECT_THAT(Events(2), ElementsAre("SUBSCRIBE Failed to subscribe to 'x'\n<nil>", "Y at 0"));
}

TEST_F(ClientTest, DisconnectsBetweenTwoPackets) {
  // Far more than the 8192 bytes that are moved at once, so each packet travels in several pieces
  // and a DISCONNECT put in between would spoil one.
  const std::string payload(100'000, 'x');
  std::atomic<int> arrived = 0;
  std::string last;
  const std::string url = Scripted(kAccepted, [&](net::Conn& conn) {
    PublishMessage msg;
    // Ends at the first packet that is not a whole publication. Its bytes stay in `last`, which
    // the test may read only after `go`.
    while (ReadMessage(conn, net::After(kPatience), last, msg) && msg.Payload() == payload) {
      ++arrived;
    }
    go.Notify();
  });
  Client client(kPatient);
  ASSERT_THAT(client.Connect({}, url, Hello()), Succeeds());
  const std::jthread publisher([&] {
    while (client.Publish(Publication(payload))) {
    }
  });
  // Lets traffic get going first, so that Disconnect falls among publications under way.
  EXPECT_TRUE(Eventually([&] { return arrived > 10; }));
  client.Disconnect();
  ASSERT_EQ(go.Wait({}, kPatience), conc::Signal::Wake::kNotified);
  EXPECT_TRUE(last == "\xE0\0"sv);
}

TEST_F(ClientTest, DisconnectsFromABrokerThatHasStoppedReading) {
  // Reads nothing after the CONNECT but keeps the connection open until notified, so the client's
  // output backs up.
  const std::string url = Scripted(kAccepted, [&](net::Conn&) { go.Wait({}); });
  Client client({.connect_timeout = kPatience, .stall_timeout = 24h, .disconnect_timeout = 10ms});
  EXPECT_THAT(client.Connect({}, url, Hello()), Succeeds());
  std::atomic<int> published = 0;
  const std::jthread publisher([&, payload = std::string(100'000, 'x')] {
    while (client.Publish(Publication(payload))) {
      ++published;
    }
  });
  int seen = 0;
  // Two successive polls with the same count above 2 are taken to mean that Publish is blocked on
  // a full ring.
  EXPECT_TRUE(Eventually([&] {
    const int before = std::exchange(seen, published);
    return seen > 2 && seen == before;
  }));
  // Must return after its short time-out although the broker takes nothing, and must make the
  // blocked Publish fail, or the publisher's thread could not be joined. The broker is released
  // only afterwards, so it cannot help.
  client.Disconnect();
  go.Notify();
}

}  // namespace
}  // namespace ostrel::mqttbroker::service
