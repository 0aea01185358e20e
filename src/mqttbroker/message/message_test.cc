/*
 * Tests the packet codec against literal bytes. One list of valid packets feeds two general tests:
 * that the bytes survive both copying and rebuilding, and that decoding does not depend on what
 * follows a packet. The other tests cover refusals, the remaining length, changes made through
 * setters, and the identifier counter. Literals with an embedded zero need the suffix s or sv,
 * without which they would end at that zero.
 */
#include <array>
#include <set>

#include "lib/testing/result.h"
#include "mqttbroker/message/packet.h"

namespace ostrel::mqttbroker::message {
namespace {

using namespace std::literals;
using testing::Fails;
using ::testing::HasSubstr;
using testing::Holds;
using testing::Succeeds;

// Puts the remaining length, which must be below 128, between the two.
std::string Framed(int first_byte, std::string_view body) {
  // The size becomes a single byte, in which 128 or more would set the bit that announces a
  // further length byte.
  return std::string{static_cast<char>(first_byte), static_cast<char>(body.size())}.append(body);
}

std::string Connect(int flags, std::string_view strings) {
  return Framed(0x10, "\0\4MQTT\4"s + static_cast<char>(flags) + "\0\x3c"s.append(strings));
}

// Flags 0xEE announce a name, a password, a retained will with QoS 1 and a clean session, so the
// first packet holds all five strings. The packet 0x70 has identifier 0, which must come back as 0
// and not be replaced by a new one.
const auto kOneOfEachKind = std::to_array({
    Connect(0xEE, "\0\2id\0\1t\0\1m\0\1u\0\1p"sv),
    Framed(0x10, "\0\6MQIsdp\3\2\0\0\0\0"sv),
    Framed(0x20, "\1\5"sv),
    Framed(0x31, "\0\3x/y"sv),
    Framed(0x3C, "\0\1t\x80\xFFpayload"sv),
    Framed(0x40, "\0\7"sv),
    Framed(0x50, "\0\7"sv),
    Framed(0x62, "\0\7"sv),
    Framed(0x70, "\0\0"sv),
    Framed(0x82, "\0\7\0\1x\3\0\1#\0"sv),
    Framed(0x90, "\0\7\0\2\x80"sv),
    Framed(0xA2, "\0\7\0\1w\0\1x\0\1y\0\1z"sv),
    Framed(0xB0, "\0\7"sv),
    Framed(0xC0, ""),
    Framed(0xD0, ""),
    Framed(0xE0, ""),
});

TEST(Packet, IsCopiedAndRebuiltToTheSameBytes) {
  for (const std::string& bytes : kOneOfEachKind) {
    Packet packet = Decode(bytes).value();
    Message& msg = std::visit([](Message& any) -> Message& { return any; }, packet);
    SCOPED_TRACE(msg.String());
    EXPECT_THAT(msg.Encode(), Holds(bytes));
    // Marks the packet changed, so the next Encode builds it from its fields and works out the
    // true length.
    ASSERT_THAT(msg.SetRemainingLength(0), Succeeds());
    EXPECT_THAT(msg.Encode(), Holds(bytes));
    std::string too_short(bytes.size() - 1, '\0');
    EXPECT_THAT(msg.Encode(too_short), Fails(HasSubstr("/Encode: Insufficient buffer size")));
  }
}

TEST(Packet, NeverReadsBeyondItsRemainingLength) {
  for (const std::string& whole : kOneOfEachKind) {
    for (size_t size = 0; size < whole.size(); ++size) {
      EXPECT_FALSE(Decode(whole.substr(0, size)));
      // Here the length fits the shortened body, so the packet may be valid or not, but bytes
      // behind it must not change the outcome.
      const std::string cut = Framed(whole[0], whole.substr(2, size));
      const std::string followed = cut + whole;
      EXPECT_EQ(Decode(cut).has_value(), Decode(followed).has_value());
    }
  }
}

TEST(Packet, RefusesWhatIsMalformed) {
  // The identifier of 33 characters is one above the limit, and the run of 0x80 bytes keeps
  // announcing a further length byte beyond the fourth.
  const std::pair<std::string, std::string_view> cases[] = {
      {Framed(0xF0, ""), "msgtype/NewMessage: Invalid message type 15"},
      {Framed(0x60, "\0\1"sv), "header/Decode: Invalid message (6) flags. Expecting 2, got 0"},
      {Framed(0x36, "\0\1t\0\1"sv), "header/Decode: Invalid QoS (3) for PUBLISH message"},
      {"\x30\x05x", "Remaining length (5) is greater than remaining buffer (1)"},
      {"\x30\x80\x80\x80\x80\x01", "Remaining length does not end"},
      {Framed(0x30, "\0\5four"sv), "readLPBytes: Insufficient buffer size. Expecting 7, got 6"},
      {Framed(0x30, "\0\3x/+"sv), "publish/Decode: Invalid topic name (x/+)"},
      {Framed(0x32, "\0\1t\0"sv), "Insufficient buffer size"},
      {Framed(0x10, "\0\6MQIsdp\4\2\0\0\0\0"sv), "unacceptable protocol version"},
      {Connect(0x03, "\0\0"sv), "reserved bit 0 is not 0"},
      {Connect(0x1E, "\0\0"sv), "Invalid QoS level (3) for CONNECT message"},
      {Connect(0x22, "\0\0"sv), "the Will QoS (0) and Will Retain (true) fields"},
      {Connect(0x00, "\0\0"sv), "identifier rejected"},
      {Connect(0x02, "\0\2\xC3\xA4"sv), "identifier rejected"},
      {Connect(0x02, "\0\x21"s + std::string(33, 'x')), "identifier rejected"},
      {Framed(0x20, "\2\0"sv), "Bits 7-1 in Connack Acknowledge Flags"},
      {Framed(0x20, "\0\6"sv), "Invalid CONNACK return code (6)"},
      {Framed(0x82, "\0\1"sv), "subscribe/Decode: Empty topic list"},
      {Framed(0xA2, "\0\1"sv), "unsubscribe/Decode: Empty topic list"},
      {Framed(0x90, "\0\1\0\x81"sv), "suback/Decode: Invalid return code 129 for topic 1"},
  };
  for (const auto& [bytes, error] : cases) {
    EXPECT_THAT(Decode(bytes), Fails(HasSubstr(error)));
  }
  // Called on a packet object directly, Decode must also refuse another kind.
  EXPECT_THAT(PubackMessage().Decode(Framed(0x20, "\0\0"sv)),
              Fails("header/Decode: Invalid message type 2. Expecting 4"));
}

TEST(Packet, WritesTheRemainingLengthInGroupsOfSevenBits) {
  const std::pair<size_t, std::string_view> cases[] = {
      {127, "\x7F"}, {128, "\x80\x01"}, {16'384, "\x80\x80\x01"}, {2'097'152, "\x80\x80\x80\x01"}};
  for (const auto& [length, encoded] : cases) {
    // The topic takes 3 bytes, its two-byte length and the t, and QoS 0 has no identifier, so the
    // body is exactly `length` bytes.
    const std::string payload(length - 3, 'x');
    PublishMessage msg;
    ASSERT_THAT(msg.SetTopic("t"), Succeeds());
    msg.SetPayload(payload);
    EXPECT_EQ(msg.Encode()->substr(1, encoded.size()), encoded);
    EXPECT_EQ(msg.Clone()->Payload().size(), payload.size());
  }
  // Four groups of seven ones make 268,435,455. ParseFrame needs only the header, so the body can
  // be absent.
  EXPECT_EQ(ParseFrame("\x30\xFF\xFF\xFF\x7F")->remaining_length, kMaxRemainingLength);
}

TEST(Publish, IsForwardedWithOtherFlagsAndIdentifier) {
  // 0x3B is a PUBLISH with DUP, QoS 1 and retain, and 0x85 0x00 is a length of 5.
  const std::string received = "\x3B\x85\0\0\1t\0\1"s;  // Its length takes a byte more than needed.
  PublishMessage msg;
  ASSERT_THAT(msg.Decode(received), Holds(received.size()));
  EXPECT_EQ(msg.Topic().data(), &received[5]);
  msg.SetDup(false);
  msg.SetPacketID(7);
  ASSERT_THAT(msg.SetQoS(2), Succeeds());
  // Copied, so the two-byte length stays as received, and only the first byte and the identifier
  // differ.
  EXPECT_THAT(msg.Encode(), Holds("\x35\x85\0\0\1t\0\7"sv));
  // QoS 0 has no identifier, so the packet is built anew, with the shortest length.
  msg.LimitQoS(0);
  EXPECT_THAT(msg.Encode(), Holds("\x31\3\0\1t"sv));
}

TEST(Publish, RefusesBadFields) {
  PublishMessage msg;
  EXPECT_THAT(msg.Encode(), Fails("publish/Encode: Topic name is empty"));
  EXPECT_THAT(msg.SetQoS(3), Fails("publish/SetQoS: Invalid QoS 3"));
  EXPECT_THAT(msg.SetTopic("#"), Fails(HasSubstr("publish/SetTopic: Invalid topic name (#)")));
  const std::string endless(kMaxStringLength + 1, 'x');
  // SetTopic takes the overlong topic. The limit of the two-byte length shows only on Encode.
  ASSERT_THAT(msg.SetTopic(endless), Succeeds());
  EXPECT_THAT(msg.Encode(), Fails("utils/writeLPBytes: Length (65536) greater than 65535 bytes"));
}

TEST(Connect, KeepsThePasswordInItsPlace) {
  ConnectMessage msg;
  EXPECT_TRUE(msg.Encode().error().Is(ConnackCode::kInvalidProtocolVersion));
  ASSERT_THAT(msg.SetVersion(4), Succeeds());
  msg.SetCleanSession(true);
  msg.SetKeepAlive(60);
  msg.SetUsernameFlag(true);
  // The username flag stays set though no name is written.
  EXPECT_THAT(msg.Encode(), Holds(Connect(0x82, "\0\0"sv)));
  EXPECT_THAT(Decode(*msg.Encode()), Succeeds());
  msg.SetPassword("secret");
  // The second pair of zeros is the empty name in front of the password.
  EXPECT_THAT(msg.Encode(), Holds(Connect(0xC2, "\0\0\0\0\0\6secret"sv)));
  EXPECT_THAT(msg.String(), Not(HasSubstr("secret")));
}

TEST(Subscribe, ChangesItsDecodedList) {
  const std::string received = Framed(0x82, "\0\7\0\1x\0\0\1y\1"sv);
  SubscribeMessage msg;
  ASSERT_THAT(msg.Decode(received), Succeeds());
  // A topic already in the list keeps its place and gets the new QoS.
  ASSERT_THAT(msg.AddTopic("y", 2), Succeeds());
  EXPECT_THAT(msg.Encode(), Holds(Framed(0x82, "\0\7\0\1x\0\0\1y\2"sv)));
  msg.RemoveTopic("x");
  EXPECT_EQ(msg.TopicQos("x"), kQosFailure);
  EXPECT_THAT(msg.Encode(), Holds(Framed(0x82, "\0\7\0\1y\2"sv)));
}

TEST(NextPacketID, CyclesThroughAllButZero) {
  std::set<std::uint16_t> drawn;
  // More draws than there are identifiers, so the counter wraps wherever it started.
  for (int i = 0; i < 70'000; ++i) {
    drawn.insert(NextPacketID());
  }
  EXPECT_EQ(drawn.size(), 65'535);
  EXPECT_FALSE(drawn.contains(0));
}

}  // namespace
}  // namespace ostrel::mqttbroker::message
