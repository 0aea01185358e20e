/*
 * Runs three linked channels in one process with a broker and an XML-RPC client. Messages go in
 * through the server and MASTER puts through the client, and the value events come back to the
 * fixture, which records them as text. One test holds a channel's lock to tell matching, which
 * needs no lock, from the change of the value, which does. The other changes the settings on one
 * thread while a second one publishes, and then checks that the last settings hold.
 */
#include <barrier>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ccu/itf/xmlrpc/client.h"
#include "lib/conc/guarded.h"
#include "lib/testing/http.h"
#include "lib/testing/log_capture.h"
#include "lib/testing/result.h"
#include "lib/testing/scratch_dir.h"
#include "virtdev/virtual_devices.h"

namespace ostrel::virtdev {
namespace {

namespace vdevices = ccu::itf::vdevices;
namespace xmlrpc = ccu::itf::xmlrpc;
using rtcfg::ChannelKind;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::Succeeds;

// Serves the device V to a CCU. Its channel 1 is a key receiver on the topic "key", 2 a switch
// with feedback on "switch" and 3 a door sensor on "door". The payload "on" presses the key or
// turns the others on, "off" turns them off.
class Linked : public ::testing::Test, public vdevices::EventPublisher {
 protected:
  Linked() {
    const auto linked = [](ChannelKind kind, any::Map master) {
      return rtcfg::Channel{kind, std::move(master)};
    };
    rtcfg::Device device{.address = "V", .hm_type = "T"};
    device.channels = std::vector{
        linked(ChannelKind::kMQTTKeyReceiver, {{"SHORT_TOPIC", "key"}, {"SHORT_PATTERN", "on"}}),
        linked(ChannelKind::kMQTTSwitchFeedback, {{"COMMAND_TOPIC", "command"},
                                                  {"FEEDBACK_TOPIC", "switch"},
                                                  {"ON_PATTERN", "on"},
                                                  {"OFF_PATTERN", "off"}}),
        linked(ChannelKind::kMQTTDoorSensor,
               {{"TOPIC", "door"}, {"OPEN_PATTERN", "on"}, {"CLOSED_PATTERN", "off"}}),
    };
    rtcfg::Config config;
    config.virtual_devices.devices.emplace("V", device);
    store.Update([&](rtcfg::Config& record) { record = config; });
    // Start takes its devices from the record, which must therefore be in the store already. The
    // read lock lasts to the end of the statement, so the store stays locked throughout Start.
    EXPECT_THAT(devices.Start(*store.RLock()), Succeeds());
  }

  // Renders an event as one line, such as "V:1 PRESS_SHORT true", so that tests can compare
  // address, key and value at once.
  void PublishEvent(std::string_view address, std::string_view value_key,
                    const any::Value& value) override {
    events.Lock()->push_back(fmt::format("{} {} {}", address, value_key, value));
  }

  // Reads and empties the list under one lock, so no event is lost or reported twice between two
  // calls.
  std::vector<std::string> TakeEvents() { return std::exchange(*events.Lock(), {}); }

  void Publish(std::string_view topic, std::string_view payload) {
    EXPECT_THAT(server.Publish(topic, payload, {}), Succeeds()) << topic;
  }

  // As the CCU does.
  void PutMaster(std::string_view address, const any::Map& values) {
    const auto put = ccu.Call(
        "putParamset",
        {xmlrpc::NewString(address), xmlrpc::NewString("MASTER"), *xmlrpc::NewMap(values)});
    EXPECT_THAT(put, Succeeds()) << address;
  }

  // The channel stays locked for as long as the caller keeps the result.
  vdevices::ValueLock LockChannel(std::string_view number) const {
    return devices.Devices().FindDevice("V").value()->FindChannel(number).value()->Lock();
  }

  // The order of these members matters. The devices use the store, the mux, the server and the
  // list of events, so they are made after them and destroyed before them.
  const testing::LogCapture log;
  const testing::ScratchDir dir;
  conc::Guarded<std::vector<std::string>> events;
  rtcfg::Store store{dir.Path("config.json")};
  http::Mux mux;
  mqtt::Server server{{.authenticator = "mockSuccess"}};
  VirtualDevices devices{
      {.interface_list = dir.Path("InterfacesList.xml")}, store, mux, server, *this};
  const testing::HttpPeer peer{std::bind_front(&http::Mux::ServeHTTP, &mux)};
  const xmlrpc::Client ccu{{}, peer.Address() + "/RPC3"};
};

// A message is matched while the CCU holds the channel's lock, and only the change waits for it.
TEST_F(Linked, MatchesWithoutTheChannelsLock) {
  struct Case {
    std::string_view channel;
    std::string_view topic;
    std::string_view payload;
    std::string_view line;
    std::vector<std::string> events;
  };
  // The payload "ajar" fits neither pattern of the door sensor, so it must be logged as invalid
  // and raise no event.
  for (const Case& test : std::vector<Case>{
           {"1", "key", "on", "Triggering short keypress on V:1", {"V:1 PRESS_SHORT true"}},
           {"2", "switch", "on", "Turning on switch V:2", {"V:2 STATE true"}},
           {"3", "door", "on", "Turning on digital input V:3", {"V:3 STATE true"}},
           {"3", "door", "ajar", "Invalid message for digital input V:3 received: ajar", {}},
       }) {
    // Declared outside the block, so that the lock is released before the thread is joined. The
    // other way round, this thread would wait for a publisher that waits for the lock.
    std::jthread publisher;
    {
      const auto lock = LockChannel(test.channel);
      publisher = std::jthread([&] { Publish(test.topic, test.payload); });
      // Seeing this line while the lock is held proves that the matching is over. Without the
      // wait, the next check could pass just because the message had not arrived yet.
      EXPECT_TRUE(log.Await(test.line)) << test.line;
      EXPECT_THAT(TakeEvents(), IsEmpty());
    }
    // The change can go on now that the lock is free, and the events are read only when the
    // publisher has finished.
    publisher.join();
    EXPECT_EQ(TakeEvents(), test.events) << test.line;
  }
}

// Each put ends the subscriptions and makes new matchers, while messages still use the old ones.
TEST_F(Linked, APutOfTheMasterSetReplacesMatchersThatAreInUse) {
  // Together these make 30 * 20 * 3 = 1800 messages against 30 * 3 = 90 puts.
  constexpr int kRounds = 30;
  constexpr int kMessages = 20;  // On each topic in each round, while its puts run.
  const auto put = [&](std::int64_t kind, const std::string& on, const std::string& off) {
    PutMaster("V:1", {{"SHORT_PATTERN", on}, {"SHORT_MATCHER", kind}});
    PutMaster("V:2", {{"ON_PATTERN", on}, {"OFF_PATTERN", off}, {"MATCHER", kind}});
    PutMaster("V:3", {{"OPEN_PATTERN", on}, {"CLOSED_PATTERN", off}, {"MATCHER", kind}});
  };
  // One party is the publisher and the other this thread. Both enter a round together, so that
  // messages and puts overlap.
  std::barrier next_round(2);
  std::jthread publisher([&] {
    for (int round = 0; round < kRounds; ++round) {
      next_round.arrive_and_wait();
      for (int message = 0; message < kMessages; ++message) {
        for (const char* topic : {"key", "switch", "door"}) {
          // Alternates the payloads, so that both patterns of a channel are met whichever way
          // round they are set.
          Publish(topic, message % 2 == 0 ? "on" : "off");
        }
      }
    }
  });
  for (int round = 0; round < kRounds; ++round) {
    next_round.arrive_and_wait();
    const bool even = round % 2 == 0;
    // The remainder by 3 picks the matcher and the parity swaps the patterns, so six rounds go
    // through each combination once. Round 4, for example, sets CONTAINS with "on" as the pattern
    // for on.
    put(round % 3, even ? "on" : "off", even ? "off" : "on");  // EXACT, CONTAINS or REGEXP
  }
  publisher.join();

  // Returns to a known state, EXACT with "on" for on, after the last message of the rounds.
  put(0, "on", "off");
  // What the rounds raised depends on timing, so it is dropped and not compared.
  TakeEvents();
  for (const char* topic : {"key", "switch", "door"}) {
    Publish(topic, "on");
  }
  // The rounds may have left the switch and the door sensor on or off, so an event is expected
  // even if the value does not change.
  EXPECT_THAT(TakeEvents(),
              ElementsAre("V:1 PRESS_SHORT true", "V:2 STATE true", "V:3 STATE true"));
}

}  // namespace
}  // namespace ostrel::virtdev
