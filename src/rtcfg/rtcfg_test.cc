/*
 * Tests the configuration from its JSON text up to the store that keeps it in a file. The codec,
 * device and user tests work on values in memory. The store tests each use their own scratch
 * directory, and follow the store's background saving by awaiting lines in the captured log, with
 * delays chosen so that either the background save or an explicit Write does the work. Expected
 * messages are spelled out, so rewording an error or log line means changing it here too.
 */
#include <limits>
#include <vector>

#include "lib/fs/file.h"
#include "lib/json/encode.h"
#include "lib/testing/log_capture.h"
#include "lib/testing/result.h"
#include "lib/testing/scratch_dir.h"
#include "rtcfg/check.h"
#include "rtcfg/codec.h"
#include "rtcfg/store.h"

namespace ostrel::rtcfg {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using testing::Fails;
using ::testing::HasSubstr;
using testing::Holds;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::StartsWith;
using testing::Succeeds;

// Written exactly as the encoder writes it, without spaces and in table order, since it is
// compared as text. CORSOrigins is [] and Incoming is null to show that the two stay apart.
// BufferSize is 2^53 + 1, which a double would round to 9007199254740992, so integers must not
// pass through one. Neighbouring fields hold different letters, as in Host, so that swapped keys
// would show.
constexpr std::string_view kComplete =
    R"({"CCU":{"Address":"a","Interfaces":["HmIPRF","CUxD"],"InitID":"b"},)"
    R"("Host":{"Name":"c","Address":"d"},"Logging":{"Level":"DEBUG","FilePath":"e"},)"
    R"("HTTP":{"Port":1,"PortTLS":2,"CORSOrigins":[],"WebUIDir":"f"},)"
    R"("MQTT":{"Port":3,"PortTLS":4,"BufferSize":9007199254740993,"WebSocketPath":"/g",)"
    R"("Bridge":{"Enable":true,"Address":"h","Port":5,"BufferSize":6,"UseTLS":false,)"
    R"("CACertFile":"i","Insecure":true,"Username":"j","Password":"k","ClientID":"l",)"
    R"("CleanSession":false,"Incoming":null,)"
    R"("Outgoing":[{"Pattern":"m","LocalPrefix":"n","RemotePrefix":"o","QoS":2}]}},)"
    R"("BINRPC":{"Port":7},"Certificates":{"AutoGenerate":true,"CACertFile":"","CAKeyFile":"",)"
    R"("ServerCertFile":"","ServerKeyFile":""},)"
    R"("Users":{"p":{"Identifier":"p","Active":true,"Description":"q","Password":"",)"
    R"("EncryptedPassword":"r","Permissions":{"s":{"Identifier":"s","Description":"t",)"
    R"("Endpoint":3,"Kind":7,"PVFilter":"u"}}}},)"
    R"("VirtualDevices":{"Enable":true,"NextSerialNo":8,"Devices":{"v":{"Address":"w",)"
    R"("HMType":"x","Channels":[{"Kind":"MQTT_GAS_COUNTER","MasterParamset":{"Y":[1.5,null]}},)"
    R"({"Kind":"STATIC_KEY","MasterParamset":null}]}}}})";

// Covers both directions at once: a key missing from a table, or placed out of order, changes the
// text.
TEST(Codec, WritesBackEveryKeyAsItWasRead) {
  EXPECT_THAT(json::Encode(ToValue(Decode(kComplete).value())), Holds(kComplete));
}

// The lower-case http and port still match, and the error names them as the table spells them.
// Names of enum values get no such leeway, as mqtt_switch shows. For a Level of 3, the message
// about the kind of value must still be there after ReadName has set its own error. A QoS of 256
// is the first number past the 8-bit range.
TEST(Codec, RefusesValuesOfTheWrongKind) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "unexpected end of input"},
      {"[]", "the value is not an object"},
      {R"({"http": {"port": "80"}})", "HTTP.Port is not a 64-bit integer"},
      {R"({"Logging": {"Level": 3}})", "Logging.Level is not a string"},
      {R"({"Logging": {"Level": "verbose"}})", "invalid log level identifier"},
      {R"({"CCU": {"Interfaces": ["HmIP-RF"]}})", "Invalid interface type identifier"},
      {R"({"MQTT": {"Bridge": {"Incoming": [{"QoS": 256}]}}})", "8-bit"},
      {R"({"VirtualDevices": {"Devices": {"a": {"Channels": [{"Kind": "mqtt_switch"}]}}}})",
       "invalid channel kind identifier"}};
  for (const auto& [text, message] : cases) {
    EXPECT_THAT(Decode(text), Fails(HasSubstr(message)));
  }
}

// Spaces, letters beyond ASCII and an empty type pass. Tabs and line breaks pass in a master
// parameter, since those go through CheckText alone.
TEST(CheckDevice, TakesAllThatTheCCUCanBeSent) {
  const auto dimmer = [](double min, double max) {
    // The outer braces are for the Nullable and the next pair for the map inside it.
    return Channel{.kind = ChannelKind::kMQTTDimmer,
                   .master_paramset = {{{"RANGE_MIN", min}, {"RANGE_MAX", max}}}};
  };
  // The largest finite double. The widths in taken are kFar, kFar and 0, while going from kFar to
  // -kFar overflows to minus infinity.
  constexpr double kFar = std::numeric_limits<double>::max();
  const Device taken{.address = "Küche 1 ÿ",
                     .hm_type = "",
                     .channels = {{{.master_paramset = {{{"T", "\t\n\r ÿ"}, {"N", 1.0}}}},
                                   dimmer(-kFar, 0),
                                   dimmer(0, kFar),
                                   dimmer(kFar, kFar)}}};
  EXPECT_THAT(CheckDevice("k", taken), Succeeds());

  Device refused = taken;
  // Index 1 is channel 2 in the expected message.
  refused.channels[1] = dimmer(kFar, -kFar);
  EXPECT_THAT(CheckDevice("k", refused),
              Fails("Virtual device \"k\": invalid master parameters Küche 1 ÿ:2.RANGE_MIN and "
                    "RANGE_MAX: width of range 1.7976931348623157e+308 to "
                    "-1.7976931348623157e+308 is not finite"));
}

// bcrypt uses only the first 72 bytes of a password, so a longer one has to be refused and not
// cut.
TEST(User, MatchesOnlyTheWholePassword) {
  const std::string longest(72, 'x');
  User user;
  ASSERT_THAT(user.SetPassword(longest), Succeeds());
  EXPECT_THAT(user.encrypted_password, StartsWith("$2a$04$"));
  // The refusal must leave the earlier hash in place, which the next line relies on.
  EXPECT_FALSE(user.SetPassword(longest + "y"));
  EXPECT_TRUE(user.HasPassword(longest));
  // Plain bcrypt would ignore the 73rd byte and report a match.
  EXPECT_FALSE(user.HasPassword(longest + "y"));

  ASSERT_THAT(user.SetPassword("pw"), Succeeds());
  // The s suffix keeps the zero byte and what follows it. Code that treats the password as a C
  // string would stop there and compare just "pw".
  EXPECT_FALSE(user.HasPassword("pw\0more"s));
  // The last is the DES hash of "password".
  for (const char* hash : {"", "*0", "$2a$04$short", "abJnggxhB/yWI"}) {
    // Set directly, past SetPassword, as a hash from a file could be. None of these is a complete
    // bcrypt hash, so the login must fail.
    user.encrypted_password = hash;
    EXPECT_FALSE(user.HasPassword("password")) << hash;
  }
}

// Ties the two functions together: what CheckHash accepts, PasswordMatches can match, and what it
// refuses never matches.
TEST(User, TakesOnlyHashesThatALoginCanMatch) {
  // Of "U*U", by other tools.
  constexpr std::string_view kForeign =
      "$2a$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW";
  User user;
  ASSERT_THAT(user.SetPassword("pw"), Succeeds());
  EXPECT_THAT(CheckHash(user.encrypted_password), Succeeds());
  for (const char variant : {'a', 'b', 'x', 'y'}) {
    std::string hash(kForeign);
    // Index 2 is the letter of the variant. The variants agree on a short ASCII password, so one
    // hash serves for all four.
    hash[2] = variant;
    EXPECT_THAT(CheckHash(hash), Succeeds()) << hash;
    EXPECT_TRUE(PasswordMatches("U*U", hash)) << hash;
  }
  const std::string foreign(kForeign);
  // A hash has 60 characters: 7 of prefix, 22 of salt and 31 of digest, so the first 29 are only
  // prefix and salt. The salt's 22 characters carry 132 bits for 128, and the digest's 31 carry
  // 186 for 184. Changing index 28 from . to C, or the last character from W to X, sets bits that
  // are left over and must be zero. The costs 3 and 32 lie just outside the range.
  const std::pair<std::string, const char*> refused[] = {
      {"", "bcrypt: empty hash"},
      {foreign.substr(0, 29), "bcrypt: not a bcrypt hash"},
      {foreign + "x", "bcrypt: not a bcrypt hash"},
      {foreign.substr(0, 28) + "C" + foreign.substr(29), "bcrypt: not a bcrypt hash"},
      {foreign.substr(0, 59) + "X", "bcrypt: not a bcrypt hash"},
      {"$2c" + foreign.substr(3), "bcrypt: not a bcrypt hash"},
      {"$2a$03" + foreign.substr(6), "bcrypt: cost 3 is not from 4 to 31"},
      {"$2a$32" + foreign.substr(6), "bcrypt: cost 32 is not from 4 to 31"}};
  for (const auto& [hash, message] : refused) {
    EXPECT_THAT(CheckHash(hash), Fails(message)) << hash;
    // bcrypt itself would take most of them, and make another hash.
    EXPECT_FALSE(PasswordMatches("U*U", hash)) << hash;
  }
}

// Endpoint, kind and filter must all be met by the same permission; parts of different ones do not
// add up.
TEST(User, IsAuthorizedByOnePermissionAsAWhole) {
  const testing::LogCapture log;
  User user;
  user.AddPermission({.identifier = "a", .endpoint = kEndpointKelo, .pv_filter = "/device/*/1"});
  // A lone bracket is not a valid pattern. It must grant nothing, which the check of /device/A/B/1
  // depends on.
  user.AddPermission({.identifier = "b", .endpoint = kEndpointKelo, .pv_filter = "["});
  user.AddPermission({.identifier = "c", .endpoint = kEndpointMQTT, .kind = kAllKinds});
  EXPECT_TRUE(user.Authorized(kEndpointKelo, kNoKind, "/device/A/1"));
  // Only c has kAllKinds, and it is for the other endpoint.
  EXPECT_FALSE(user.Authorized(kEndpointKelo, kAllKinds, "/device/A/1"));
  // The star stands for one level and does not match across a slash.
  EXPECT_FALSE(user.Authorized(kEndpointKelo, kNoKind, "/device/A/B/1"));
  // c sets no filter, so it does not limit the path.
  EXPECT_TRUE(user.Authorized(kEndpointMQTT, kAllKinds, "/anything"));
  // Exactly one line comes from all four calls together.
  EXPECT_EQ(log.Count("Invalid PV filter in security configuration: ["), 1);
}

// The stores are locals of the test bodies, so they are destroyed before the log and the directory
// that they use.
class StoreTest : public ::testing::Test {
 protected:
  std::string Saved() const { return fs::ReadFile(dir.Path("cfg")).value(); }

  const testing::LogCapture log;
  const testing::ScratchDir dir;
};

// The text after the JSON value is skipped on reading and would be lost in a rewrite. That it
// survives shows that Write had nothing to save.
TEST_F(StoreTest, LeavesACompleteFileAlone) {
  Store store(dir.Write("cfg", std::string(kComplete) + " ignored"));
  ASSERT_THAT(store.Read(), Succeeds());
  EXPECT_THAT(store.Write(), Succeeds());
  EXPECT_THAT(Saved(), ::testing::EndsWith("ignored"));
}

TEST_F(StoreTest, RefusesAFileWithADeviceThatTheCCUCannotBeSent) {
  // In a raw string the escape reaches the JSON decoder as written, and only there becomes a zero
  // byte.
  const std::string text = R"({"VirtualDevices": {"Devices": {"a": {"Address": "a\u0000"}}}})";
  Store store(dir.Write("cfg", text));
  EXPECT_THAT(store.Read(), Fails(HasSubstr("cfg failed: Virtual device \"a\": invalid Address: "
                                            "control character U+0000 is not allowed")));
  // A file that is refused must stay as the user left it.
  EXPECT_EQ(Saved(), text);
}

// The zero byte makes the password impossible to hash. Read itself must arrange the save that
// takes the clear text out of the file, as the test calls neither Update nor Write.
TEST_F(StoreTest, RemovesAPasswordThatCannotBeHashed) {
  Store store(dir.Write("cfg", R"({"Users": {"eve": {"Password": "secret\u0000"}}})"),
              {.delay = 1ms});
  ASSERT_THAT(store.Read(), Succeeds());
  ASSERT_TRUE(log.Await("Configuration saved"));
  EXPECT_THAT(Saved(), Not(HasSubstr("secret")));
  EXPECT_EQ(log.Count("ERROR  |rtcfg          |Password of user eve was removed"), 1);
}

TEST_F(StoreTest, SavesNoLaterThanItsLongestDelay) {
  // With a delay of an hour, a save can come this soon only through longest_delay.
  Store store(dir.Write("cfg", "{}"), {.delay = 1h, .longest_delay = 1ms});
  store.Update([](Config& config) { config.ccu.init_id = "first"; });
  ASSERT_TRUE(log.Await("Configuration saved"));
  EXPECT_THAT(Saved(), HasSubstr("first"));
}

// Every answer takes one bcrypt run of the same cost, so that its time does not tell which names
// exist, are active or may use the endpoint.
TEST_F(StoreTest, ComparesEveryLoginWithAHashOfTheSameCost) {
  Store store(dir.Write("cfg", R"({"Users": {
      "ann": {"Active": true, "Password": "pw", "Permissions": {"p": {"Endpoint": 1}}},
      "idle": {"Active": false, "Password": "pw", "Permissions": {"p": {"Endpoint": 3}}}}})"));
  ASSERT_THAT(store.Read(), Succeeds());
  std::vector<std::string> hashes;
  // Records each hash that Authenticate compares with and then gives the real answer.
  const PasswordCheck counted = [&](std::string_view password, const std::string& hash) {
    hashes.push_back(hash);
    return PasswordMatches(password, hash);
  };
  // The password of idle is right, so only Active being false refuses it. In the same way, ann
  // fails at the second endpoint only for lack of a permission there.
  const std::tuple<Endpoint, const char*, const char*, bool> cases[] = {
      {kEndpointKelo, "ann", "pw", true},  {kEndpointKelo, "ann", "no", false},
      {kEndpointKelo, "bob", "pw", false}, {kEndpointKelo, "idle", "pw", false},
      {kEndpointMQTT, "ann", "pw", false}, {kEndpointKelo, "", "", false}};
  for (const auto& [endpoint, name, password, accepted] : cases) {
    hashes.clear();
    EXPECT_EQ(store.Authenticate(endpoint, name, password, counted).has_value(), accepted) << name;
    // A single matcher in ElementsAre demands exactly one comparison. The 53 characters are 22 of
    // salt and 31 of digest, after the prefix with cost 04.
    EXPECT_THAT(hashes, ElementsAre(MatchesRegex(R"(\$2a\$04\$[./A-Za-z0-9]{53})"))) << name;
  }
  EXPECT_NE(StandInHash(), store.RLock()->users.at("ann").encrypted_password);
}

TEST_F(StoreTest, TriesAFailedSaveAgainUntilItSucceeds) {
  // The directory sub does not exist yet, so the first tries fail. The short times keep the test
  // from waiting long between them.
  Store store(dir.Path("sub/cfg"), {.delay = 1ms, .longest_delay = 1ms, .longest_pause = 1ms});
  store.Update([](Config& config) { config.ccu.init_id = "first"; });
  ASSERT_TRUE(log.Await("Writing of configuration file"));
  dir.Write("sub/other", "");  // Not the file itself, which a retry may save at the same time.
  ASSERT_TRUE(log.Await("INFO   |rtcfg          |Configuration saved to file"));
  EXPECT_THAT(fs::ReadFile(dir.Path("sub/cfg")), Holds(HasSubstr("first")));
  EXPECT_THAT(log.Lines(), Contains(HasSubstr("failed tries")));
}

// The delay of an hour keeps background saving out of the way, so that each result here comes from
// Write or Close.
TEST_F(StoreTest, ReportsAFailedSaveAndKeepsItPendingUntilItIsClosed) {
  Store store(dir.Path("sub/cfg"), {.delay = 1h});
  store.Update([](Config& config) { config.ccu.init_id = "first"; });
  EXPECT_THAT(store.Write(), Fails(HasSubstr("Writing of configuration file " +
                                             dir.Path("sub/cfg") + " failed: ")));
  // Creates the missing directory as well. The next Write gets no new Update, so finding "first"
  // in the file shows that the failed one kept the change pending.
  const std::string path = dir.Write("sub/cfg", "");
  EXPECT_THAT(store.Write(), Succeeds());
  EXPECT_THAT(fs::ReadFile(path), Holds(HasSubstr("first")));

  store.Close();
  // A change made after Close is not saved: Write still reports success, but the file keeps
  // "first".
  store.Update([](Config& config) { config.ccu.init_id = "second"; });
  EXPECT_THAT(store.Write(), Succeeds());
  EXPECT_THAT(fs::ReadFile(path), Holds(HasSubstr("first")));
}

}  // namespace
}  // namespace ostrel::rtcfg
