/*
 * Drives the handler, its registrations file, the rules for addresses and strings, and the
 * interface list, and checks results, events, log lines and file contents. VDevices sets up a
 * container with one device and a handler; KeptRegistrations adds a scratch file, a logic layer
 * that answers and one that does not. The logic layers are peers on the network that are called
 * from other threads, so the tests wait with Await or Eventually before they count, compare or go
 * on. Much is checked by the exact text of the log, so a changed message breaks tests here.
 */
#include <array>
#include <atomic>
#include <cmath>
#include <latch>
#include <limits>
#include <thread>
#include <vector>

#include "ccu/itf/description_codec.h"
#include "ccu/itf/vdevices/catalogue.h"
#include "ccu/itf/vdevices/handler.h"
#include "ccu/itf/vdevices/interface_list.h"
#include "ccu/itf/vdevices/registrations.h"
#include "ccu/itf/vdevices/wire_text.h"
#include "ccu/itf/xmlrpc/handler.h"
#include "lib/fs/file.h"
#include "lib/testing/eventually.h"
#include "lib/testing/http.h"
#include "lib/testing/log_capture.h"
#include "lib/testing/network.h"
#include "lib/testing/result.h"
#include "lib/testing/scratch_dir.h"
#include "lib/text/unicode.h"

namespace ostrel::ccu::itf::vdevices {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::Eventually;
using testing::Fails;
using testing::Holds;
using testing::Succeeds;

// Serves the device V, whose channels are 0 maintenance, 1 dimmer, 2 climate and 3 gas counter.
class VDevices : public ::testing::Test, public EventPublisher {
 protected:
  // The body runs after all members are built, so devices, handler and tee can be used in it.
  // Channels are numbered in the order of the specs, which makes channels[i] the channel V:i.
  // These pointers do not keep the device alive.
  VDevices() {
    auto device = std::make_shared<Device>("V", "T", tee);
    for (const auto* spec :
         {&kMaintenanceChannel, &kDimmerChannel, &kTemperatureChannel, &kGasCounterChannel}) {
      channels.push_back(&device->AddChannel(*spec));
    }
    EXPECT_THAT(devices.AddDevice(device), Succeeds());
  }

  void PublishEvent(std::string_view address, std::string_view value_key,
                    const any::Value& value) override {
    // A double that is whole shows no fraction: a write of 1.0 to LEVEL is noted as "V:1 LEVEL 1".
    events.push_back(fmt::format("{} {} {}", address, value_key, any::ToSource(value)));
  }

  const testing::LogCapture log;
  std::vector<std::string> events;
  std::vector<std::string> deleted;
  std::vector<Channel*> channels;
  // The callback uses handler, which is declared below, so the container must not call it before
  // the fixture is built. The handler in turn is given the container, hence this order.
  Container devices{[this] { handler.Synchronize(); }};
  Handler handler{{.deletion_notifier = [this](auto address) { deleted.emplace_back(address); },
                   .retries = {.retry_count = 1}},
                  devices};
  // Devices publish through this, and so their events reach the fixture's PublishEvent. A test
  // that calls handler.PublishEvent itself goes past the fixture.
  TeeEventPublisher tee{handler, *this};
};

// The rows also show which check answers first. "V:+1" reaches channel 1, as its error is about
// STATE and not about the channel, and the two strings for LEVEL fail on their text, not on their
// type.
TEST_F(VDevices, RefusedCallsChangeNothing) {
  struct Case {
    std::string_view address;
    std::string_view key;
    any::Value value;
    std::string_view error;
  };
  // An integer parameter takes a double only if it is whole and fits into 32 bits: 2.5 has the
  // wrong type, and -2147483649.0 lies one below the least value. A float parameter takes no
  // integer, so LEVEL refuses 1 but would take 1.0.
  for (const Case& test : std::vector<Case>{
           {"W:1", "LEVEL", 1.0, "Device not found: W"},
           {"V:4", "LEVEL", 1.0, "Channel in device V not found: 4"},
           {"V:-1", "LEVEL", 1.0, "Channel in device V not found: -1"},
           {"V", "LEVEL", 1.0, "Invalid paramset key for V: VALUES"},
           {"V:+1", "STATE", true, "Unknown parameter: STATE"},
           {"V:1", "WORKING", true, "Parameter not writeable: V:1.WORKING"},
           {"V:1", "LEVEL", 1, "Invalid data type for parameter V:1.LEVEL: int"},
           {"V:2", "HUMIDITY", 2.5, "Invalid data type for parameter V:2.HUMIDITY: float64"},
           {"V:2", "HUMIDITY", 1e19, "Value out of range for parameter V:2.HUMIDITY: 1e+19"},
           {"V:2", "HUMIDITY", 3000000000,
            "Value out of range for parameter V:2.HUMIDITY: 3000000000"},
           {"V:2", "HUMIDITY", -2147483649.0,
            "Value out of range for parameter V:2.HUMIDITY: -2.147483649e+09"},
           {"V:1", "LEVEL", std::nan(""), "Value not finite for parameter V:1.LEVEL: NaN"},
           {"V:1", "LEVEL", -std::numeric_limits<double>::infinity(),
            "Value not finite for parameter V:1.LEVEL: -Inf"},
           {"V:1", "LEVEL", "ä",
            "Setting of parameter LEVEL of channel V:1 failed: non ASCII character in string: ä"},
           {"V:1", "LEVEL", "&#8364;",
            "Setting of parameter LEVEL of channel V:1 failed: unsupported character reference in "
            "string: &#8364;"},
       }) {
    EXPECT_THAT(handler.SetValue(test.address, test.key, test.value), Fails(test.error));
  }
  // A value that is refused must not be published either.
  EXPECT_THAT(events, ElementsAre());
}

TEST_F(VDevices, TakesEveryIntegerThatTheWireCarries) {
  for (const any::Value& value : {any::Value(-2147483648.0), any::Value(2147483647)}) {
    EXPECT_THAT(handler.SetValue("V:2", "HUMIDITY", value), Succeeds());
    // A whole double is kept as an integer, so -2147483648.0 is read back as -2147483648, while
    // the int comes back as it went in.
    const any::Value stored = value.Is<double>() ? any::Value(-2147483648) : value;
    EXPECT_THAT(handler.GetValue("V:2", "HUMIDITY"), Holds(stored));
  }
}

TEST_F(VDevices, PublishesAcceptedWritesAndUpdatesOfEventParameters) {
  const Paramset& dimmer = channels[1]->ValueParamset();
  // The callback's answer decides whether a write is kept. For 0.5 it is true, and the value is
  // stored and published; for 2.0 it is false, and neither happens, although SetValue succeeds
  // both times.
  dimmer.Get<FloatParameter>("LEVEL").OnSetValue([](double level) { return level <= 1; });
  EXPECT_THAT(handler.SetValue("V:1", "LEVEL", 0.5), Succeeds());
  EXPECT_THAT(handler.SetValue("V:1", "LEVEL", 2.0), Succeeds());
  EXPECT_THAT(handler.SetValue("V:1", "ON_TIME", 1.5), Succeeds());
  // An update from the device's side, unlike the write of 1.5 before it, leaves no event for
  // ON_TIME; only the paramset read at the end shows 2.5.
  dimmer.Get<FloatParameter>("ON_TIME").Set(2.5);
  EXPECT_THAT(handler.PutParamset("V:2", "VALUES", {{"HUMIDITY", 150.0}, {"HUMIDITY_STATUS", 7}}),
              Succeeds());
  // Setting it gives two events, UNREACH and STICKY_UNREACH; clearing it gives one, as the sticky
  // parameter is not cleared along with the other.
  SetUnreach(*channels[0], true);
  SetUnreach(*channels[0], false);

  EXPECT_THAT(events, ElementsAre("V:1 LEVEL 0.5", "V:1 ON_TIME 1.5", "V:2 HUMIDITY 150",
                                  "V:2 HUMIDITY_STATUS 7", "V:0 UNREACH true",
                                  "V:0 STICKY_UNREACH true", "V:0 UNREACH false"));
  // HUMIDITY was written as the double 150.0 and is held as an integer.
  EXPECT_THAT(handler.GetValue("V:2", "HUMIDITY"), Holds(any::Value(150)));
  EXPECT_THAT(handler.GetParamset("V:1", "VALUES"), Holds(any::Map{{"INSTALL_TEST", false},
                                                                   {"LEVEL", 0.5},
                                                                   {"OLD_LEVEL", false},
                                                                   {"ON_TIME", 2.5},
                                                                   {"RAMP_TIME", 0.5},
                                                                   {"WORKING", false}}));
}

TEST_F(VDevices, AMasterPutKeepsWhatCameBeforeAFailureButTellsOnlyOfSuccess) {
  constexpr std::array<std::string_view, 2> kNames{"X", "Y"};
  Paramset& master = channels[3]->MasterParamset();
  // Two names give the bounds 0 and 1, so the values -1 and 2 further down each miss the range by
  // one.
  master.Add(EnumSpec("A", kAllOperations, kVisible, kNames));
  const auto& added = master.Add({"B", ValueType::kFloat, kAllOperations, kVisible, kAnyFloat});
  // Asked for all operations, 7, the parameter gets 3: a MASTER set takes away kEvent, which is 4.
  EXPECT_EQ(added.Description().operations, 3);
  // METER_TYPE and A are in the set already, and tab orders count from 0.
  EXPECT_EQ(added.Description().tab_order, 2);
  master.Add({"C", ValueType::kString, kAllOperations, kVisible, {"", "", ""}});
  std::vector<any::Map> puts;
  // Hears of a put as it was sent: C still reads "&#228;n" here, while the value that is stored is
  // "än".
  master.HandlePutParamset([&](const any::Map& put) { puts.push_back(put); });

  const auto put = std::bind_front(&Handler::PutParamset, &handler, "V:3", "MASTER");
  EXPECT_THAT(put(any::Map{{"B", 4.0}, {"C", "&#228;n"}}), Succeeds());
  EXPECT_THAT(put(any::Map{{"C", "5 &#8364;"}}),
              Fails("Setting of paramset MASTER of device/channel V:3 failed: unsupported "
                    "character reference in string: 5 &#8364;"));
  EXPECT_THAT(put(any::Map{{"A", -1}}), Fails("Value below minimum for parameter V:3.A: -1"));
  EXPECT_THAT(put(any::Map{{"A", 2}}), Fails("Value above maximum for parameter V:3.A: 2"));
  EXPECT_THAT(put(any::Map{{"METER_TYPE", 1}}), Fails("Parameter not writeable: V:3.METER_TYPE"));
  // A is taken before B and stays stored when B fails. That is why the set holds A as 1
  // afterwards, although no put that named A has succeeded.
  for (const double number : {std::nan(""), std::numeric_limits<double>::infinity()}) {
    EXPECT_THAT(put(any::Map{{"A", 1}, {"B", number}}),
                Fails(fmt::format("Value not finite for parameter V:3.B: {}",
                                  std::isnan(number) ? "NaN" : "+Inf")));
  }
  EXPECT_THAT(handler.GetParamset("V:3", "MASTER"),
              Holds(any::Map{{"A", 1}, {"B", 4.0}, {"C", "än"}, {"METER_TYPE", 0}}));
  // Only the first put succeeded as a whole, so the callback has heard of no other, not even of
  // those that stored A.
  EXPECT_THAT(puts, ElementsAre(any::Map{{"B", 4.0}, {"C", "&#228;n"}}));
  // Writes to MASTER are not published as events, whether they succeed or fail.
  EXPECT_THAT(events, ElementsAre());
}

TEST_F(VDevices, ADeviceThatIsDeletedInUseIsFreedAfterwards) {
  // A weak pointer watches the device without keeping it alive, which the check for expiry at the
  // end depends on.
  const std::weak_ptr<Device> device = *devices.FindDevice("V");
  bool disposed = false;
  channels[1]->OnDispose([&] { disposed = true; });
  // Deletes the device from within a write to it. To delete V:1 only notifies, and names the
  // device V, not the channel; to delete V removes it and disposes of its channels before the call
  // returns.
  channels[1]->ValueParamset().Get<FloatParameter>("LEVEL").OnSetValue([&](double) {
    EXPECT_THAT(handler.DeleteDevice("V:1", 0), Succeeds());
    EXPECT_FALSE(disposed);
    EXPECT_THAT(handler.DeleteDevice("V", 0), Succeeds());
    // True only if the channel is disposed of and the device still exists, so the running SetValue
    // must hold a reference to it. The event expected below proves the answer, as a refused write
    // would leave none.
    return disposed && !device.expired();
  });
  EXPECT_THAT(handler.SetValue("V:1", "LEVEL", 1.0), Succeeds());
  EXPECT_THAT(events, ElementsAre("V:1 LEVEL 1"));
  // With the write over, nothing may hold the device any more; a reference left in the handler or
  // the container would show here.
  EXPECT_TRUE(device.expired());
  EXPECT_THAT(handler.DeleteDevice("V", 0), Fails("Device not found: V"));
  // Both names come from the callback: one for V:1, one for V. The later call that finds no device
  // notifies nobody.
  EXPECT_THAT(deleted, ElementsAre("V", "V"));
}

TEST_F(VDevices, SynchronizesALogicLayerAndReportsWhatItRefuses) {
  xmlrpc::BasicDispatcher logic;
  // The list shares only V:2 with the container. So each sync has to delete Z:1, Z:0 and Z,
  // channels first, and to announce V, V:0, V:1 and V:3. No other method is handled, so the calls
  // that follow the list fail and are logged.
  logic.Handle("listDevices", [](const xmlrpc::Value&) {
    return ToValue(DeviceDescriptions{
        {.address = "Z"}, {.address = "Z:0"}, {.address = "V:2"}, {.address = "Z:1"}});
  });
  const testing::HttpPeer peer(xmlrpc::NewHandler(logic));
  const std::string url = "xmlrpc_bin://" + peer.Address();
  const std::string failed = fmt::format(" failed on {}, interface ID first: ", peer.Address());
  EXPECT_THAT(handler.Init(url, "first"), Succeeds());
  ASSERT_TRUE(log.Await("|New devices" + failed));  // Else the second sync would merge with it.
  EXPECT_THAT(handler.Init(url, "first"), Succeeds());
  EXPECT_THAT(handler.Ping("me"), Holds(true));

  // A waiting sync goes before a waiting event, so when the pong's failure is in the log, both
  // syncs are done and the counts below are final.
  ASSERT_TRUE(log.Await("|Event" + failed));
  for (const std::string& line : std::vector<std::string>{
           "deleteDevices(first, Z:1 Z:0 Z)", "newDevices(first, V V:0 V:1 V:3)",
           "|Delete devices" + failed, "|New devices" + failed}) {
    EXPECT_EQ(log.Count(line), 2) << line;
  }
  EXPECT_EQ(log.Count("event(first, CENTRAL, PONG, me)"), 1);
  // The pong goes to the logic layers alone and not through the publisher that the devices use.
  EXPECT_THAT(events, ElementsAre());
  // The peer and its dispatcher end with this function, before the fixture's handler does, so the
  // calls to them are ended here.
  handler.Close();
}

TEST_F(VDevices, NobodyWaitsForALogicLayerThatHangs) {
  std::atomic<int> calls = 0;
  std::atomic<int> ended = 0;
  // Never answers, but reads until the caller closes the connection. So calls counts the
  // connections that were opened, and ended those that the handler has given up.
  const testing::TcpPeer peer([&](const conc::Context&, const std::shared_ptr<net::Conn>& conn) {
    ++calls;
    testing::ReadToEnd(*conn);
    ++ended;
  });
  const std::string url = "http://" + peer.Address();
  EXPECT_THAT(handler.Init(url + "/a", "a"), Succeeds());
  EXPECT_THAT(handler.Init(url + "/b", "b"), Succeeds());
  // Both servants are now stuck in their first call, and neither has kept the other from starting.
  ASSERT_TRUE(Eventually([&] { return calls == 2; }));
  // Must cut off the call for /a at once and leave the one for /b open, so that ended becomes 1
  // and not 2.
  EXPECT_THAT(handler.Deinit(url + "/a"), Succeeds());
  ASSERT_TRUE(Eventually([&] { return ended == 1; }));
  // The servant for /b is busy with its sync and takes no event from its queue: 200 fit, and the
  // last one is dropped with an error.
  for (int i = 0; i < 201; ++i) {
    handler.PublishEvent("V:1", "LEVEL", 1.0);
  }
  handler.Close();
  EXPECT_TRUE(Eventually([&] { return ended == 2; }));
  EXPECT_EQ(log.Count(fmt::format("Queue overflow for {}/b, interface ID b", peer.Address())), 1);
  // The overflow is the only error, as calls that were ended by Deinit or Close are not reported
  // as failures.
  EXPECT_EQ(log.Count("|ERROR"), 1);
}

// A logic layer that comes back while its queue is full hears of the devices before the events.
TEST_F(VDevices, KeepsASyncApartFromAFullQueueOfEvents) {
  // Holds back the answers to listDevices until the test has filled the queue; once counted down,
  // it lets later ones through at once.
  std::latch away(1);
  conc::Guarded<std::vector<std::string>> calls;
  xmlrpc::BasicDispatcher logic;
  for (const std::string_view method : {"listDevices", "newDevices", "event"}) {
    logic.Handle(method, [&, method](const xmlrpc::Value&) -> Result<xmlrpc::Value> {
      // The lock is a temporary that is released at the end of the condition. Were it held during
      // the wait, the test could not look at calls meanwhile.
      if (calls.Lock()->emplace_back(method) == "listDevices") {
        away.wait();
      }
      return xmlrpc::NewString("");
    });
  }
  const testing::HttpPeer peer(xmlrpc::NewHandler(logic));
  const std::string url = "http://" + peer.Address();
  EXPECT_THAT(handler.Init(url, "a"), Succeeds());
  EXPECT_TRUE(Eventually([&] { return calls.Lock()->size() == 1; }));  // No way out before away.
  for (int i = 0; i < 201; ++i) {
    handler.PublishEvent("V:1", "LEVEL", 1.0);
  }
  // This and Synchronize each offer a sync while the event queue is full. A sync has a place of
  // its own, so neither is lost, and the two merge into one.
  EXPECT_THAT(handler.Init(url, "a"), Succeeds());
  handler.Synchronize();
  away.count_down();

  // First come the calls of the sync that was under way, then those of the merged one, and last
  // the 200 events that found room.
  std::vector<std::string> expected = {"listDevices", "newDevices", "listDevices", "newDevices"};
  expected.resize(expected.size() + 200, "event");
  EXPECT_TRUE(Eventually([&] { return *calls.Lock() == expected; }));
  handler.Close();
  EXPECT_EQ(log.Count(fmt::format("Queue overflow for {}, interface ID a", peer.Address())), 1);
  EXPECT_EQ(log.Count("|ERROR"), 1);
}

// Once told that a device is gone, or never told of it, a logic layer hears none of its events.
TEST_F(VDevices, DropsTheEventsOfADeviceThatASyncFoundGone) {
  // While this holds back the list, the first sync cannot have read the container, which it does
  // only after the answer. W comes and goes in the meantime, so no sync finds it.
  std::latch away(1);
  xmlrpc::BasicDispatcher logic;
  for (const std::string_view method : {"listDevices", "newDevices", "event"}) {
    logic.Handle(method, [&, method](const xmlrpc::Value&) -> Result<xmlrpc::Value> {
      if (method == "listDevices") {
        away.wait();
      }
      return xmlrpc::NewString("");
    });
  }
  const testing::HttpPeer peer(xmlrpc::NewHandler(logic));
  EXPECT_THAT(handler.Init("http://" + peer.Address(), "a"), Succeeds());
  handler.PublishEvent("V:1", "LEVEL", 0.25);
  const auto added = std::make_shared<Device>("W", "T", tee);
  added->AddChannel(kDimmerChannel);
  ASSERT_THAT(devices.AddDevice(added), Succeeds());
  // W exists when its event is queued, but no longer when the event's turn comes, and that is the
  // moment at which the servant checks it.
  handler.PublishEvent("W:1", "LEVEL", 0.5);
  ASSERT_THAT(devices.RemoveDevice("W"), Succeeds());
  handler.PublishEvent("V:1", "LEVEL", 0.75);
  // Queued last, the pong marks the end: once it is logged, the events before it have been sent or
  // dropped. Its address, CENTRAL, is no device either, but a pong is exempt from the check.
  EXPECT_THAT(handler.Ping("me"), Holds(true));
  away.count_down();

  ASSERT_TRUE(log.Await("event(a, CENTRAL, PONG, me)"));
  // The events with 0.25 and 0.75, queued before and after those of W, both arrive, so the drop
  // hits W alone.
  EXPECT_EQ(log.Count("event(a, V:1, LEVEL, "), 2);
  EXPECT_EQ(log.Count("event(a, W:1"), 0);
  EXPECT_EQ(log.Count(fmt::format("|DEBUG  |v-devices      |Event LEVEL of W:1 for {}, interface "
                                  "ID a, dropped: not there at the latest sync",
                                  peer.Address())),
            1);
  handler.Close();
}

// A logic layer that lists no devices, and one that closes each connection unanswered.
class KeptRegistrations : public VDevices {
 protected:
  // Counts each call, also one that on_list then lets fail. The function on_list is read without a
  // lock, so a test has to set it before Resume starts the calls.
  KeptRegistrations() {
    logic.Handle("listDevices", [this](const xmlrpc::Value&) -> Result<xmlrpc::Value> {
      ++listed;
      return on_list ? on_list() : ToValue(DeviceDescriptions());
    });
  }

  // Handlers made from these settings share one file, so a second handler in a test finds what the
  // first has saved.
  Handler::Settings Kept() const {
    return {.deletion_notifier = [](auto) {},
            .registrations_file = path,
            .retries = {.retry_count = 1}};
  }

  // What a file holds, if all of it is valid.
  static Result<Registrations> Saved(const std::string& path) {
    ASSIGN_OR_RETURN(RegistrationsFile file, ReadRegistrations(path));
    if (!file.skipped.empty()) {
      return Error("an entry is not valid");
    }
    return file.registrations;
  }

  const testing::ScratchDir dir;
  const std::string path = dir.Path("ostrel.registrations.json");
  std::atomic<int> listed = 0;
  std::function<Result<xmlrpc::Value>()> on_list;
  xmlrpc::BasicDispatcher logic;
  const testing::HttpPeer answering{xmlrpc::NewHandler(logic)};
  const testing::TcpPeer silent{[](const conc::Context&, const std::shared_ptr<net::Conn>&) {}};
  const std::string alive = "http://" + answering.Address();
  const std::string dead = "xmlrpc://" + silent.Address();
};

TEST_F(KeptRegistrations, OutlastAStopUntilTheirLogicLayerFailsToAnswer) {
  const std::string dropped = fmt::format(
      "|WARNING|v-devices      |Logic layer {}, interface ID d, did not answer since the start "
      "and is dropped",
      dead);
  {
    Handler first(Kept(), devices);
    // Needed even though there is no file yet, since Init gives no answer before Resume has tried
    // to read it.
    first.Resume();
    // Each list is awaited, as a call under way at the close may still reach the logic layer.
    EXPECT_THAT(first.Init(alive, "a"), Succeeds());
    ASSERT_TRUE(Eventually([&] { return listed == 1; }));
    EXPECT_THAT(first.Init(dead, "d"), Succeeds());
    // Registered and ended again, this one must leave no trace in the file.
    EXPECT_THAT(first.Init("http://127.0.0.1:1/gone", "g"), Succeeds());
    EXPECT_THAT(first.Deinit("http://127.0.0.1:1/gone"), Succeeds());
    // The same URL under another ID: the entry takes the new ID and keeps its place, ahead of the
    // one registered after it.
    EXPECT_THAT(first.Init(alive, "again"), Succeeds());
    ASSERT_TRUE(Eventually([&] { return listed == 2; }));
    ASSERT_TRUE(log.Await("|List devices failed on " + silent.Address()));
    first.Close();
  }
  // A logic layer that has registered in this run stays, even if it gives no list. Only one
  // resumed from the file is dropped for that, as the second handler shows.
  EXPECT_EQ(log.Count(dropped), 0);
  EXPECT_THAT(Saved(path), Holds(Registrations{{.url = alive, .interface_id = "again"},
                                               {.url = dead, .interface_id = "d"}}));
  // The first handler is closed and makes no more calls, so from here on the count is that of the
  // second one.
  listed = 0;
  Handler second(Kept(), devices);
  second.Resume();
  ASSERT_TRUE(log.Await(dropped));
  // The drop is logged and saved in another thread, so the file may change a moment after the line
  // appears.
  EXPECT_TRUE(Eventually(
      [&] { return Saved(path) == Registrations{{.url = alive, .interface_id = "again"}}; }));
  EXPECT_THAT(second.Ping("me"), Holds(true));
  EXPECT_TRUE(log.Await("event(again, CENTRAL, PONG, me)"));
  // The logic layer that answers is asked for its list just once after the start, and the drop of
  // the other does not make it start over.
  EXPECT_EQ(listed, 1);
  second.Close();
  EXPECT_EQ(log.Count(dropped), 1);
}

// Its "init" may come while the first sync still waits for a retry.
TEST_F(KeptRegistrations, StayWhenTheirLogicLayerRegistersAnew) {
  ASSERT_THAT(WriteRegistrations(path, {{.url = alive, .interface_id = "a"}}), Succeeds());
  Handler kept(Kept(), devices);
  // With one retry, the resumed sync makes calls 1 and 2, and both fail. The Init during call 1
  // asks for a sync of its own, which is call 3 and gets a list. So the resumed sync ends
  // unanswered, yet the registration must stay.
  on_list = [&]() -> Result<xmlrpc::Value> {
    if (listed == 1) {
      // Runs while the handler's own call waits for this answer, so Init must not wait for that
      // call, or neither would end.
      EXPECT_THAT(kept.Init(alive, "a"), Succeeds());
    }
    if (listed <= 2) {
      return Error("not yet");
    }
    return ToValue(DeviceDescriptions());
  };
  kept.Resume();
  ASSERT_TRUE(Eventually([&] { return listed == 3; }));
  kept.Close();
  EXPECT_EQ(log.Count("|WARNING|v-devices"), 0);
  EXPECT_THAT(Saved(path), Holds(Registrations{{.url = alive, .interface_id = "a"}}));
}

// A CCU that is set up anew chooses another ID; the one that it registered with before would go
// unheard.
TEST_F(KeptRegistrations, TakeANewInterfaceIDAndEndWithAnEmptyOne) {
  Handler kept(Kept(), devices);
  kept.Resume();
  EXPECT_THAT(kept.Init(alive, "old"), Succeeds());
  // Replaces the ID for this URL and adds no second entry, so a ping is answered under "new" only.
  EXPECT_THAT(kept.Init(alive, "new"), Succeeds());
  EXPECT_THAT(Saved(path), Holds(Registrations{{.url = alive, .interface_id = "new"}}));
  EXPECT_THAT(kept.Ping("me"), Holds(true));
  ASSERT_TRUE(log.Await("event(new, CENTRAL, PONG, me)"));
  EXPECT_EQ(log.Count("event(old, CENTRAL, PONG, me)"), 0);

  // An empty ID ends the registration. For a URL that was never registered, as in the next call,
  // it succeeds as well and changes nothing.
  EXPECT_THAT(kept.Init(alive, ""), Succeeds());
  EXPECT_THAT(kept.Init("http://127.0.0.1:1/unknown", ""), Succeeds());
  EXPECT_THAT(kept.Init("", "x"), Fails("Logic layer has no URL"));
  EXPECT_THAT(
      kept.Init("http://[::1", "x"),
      Fails(R"(Logic layer URL "http://[::1" cannot be called: address "[::1": invalid host)"));
  EXPECT_THAT(Saved(path), Holds(Registrations()));
  kept.Close();
  // Once closed, the handler refuses even an unregistration, and the file stays as it was.
  for (const std::string_view interface_id : {"late", ""}) {
    EXPECT_THAT(kept.Init(alive, interface_id),
                Fails("Ostrel is stopping and takes no registration now"));
  }
  EXPECT_THAT(Saved(path), Holds(Registrations()));
}

// What "init" answers must be saved, and saves keep what the file holds once it is read.
TEST_F(KeptRegistrations, AreReadBeforeAnyInitIsAnswered) {
  ASSERT_THAT(WriteRegistrations(path, {{.url = alive, .interface_id = "a"}}), Succeeds());
  {
    Handler kept(Kept(), devices);
    // Init blocks until Resume has read the file, so it needs a thread of its own. The line
    // awaited in the log shows that it has begun before Resume is called.
    std::jthread ending([&] { EXPECT_THAT(kept.Init(alive, ""), Succeeds()); });
    ASSERT_TRUE(log.Await("Unregistering logic layer: " + alive));
    kept.Resume();
    // Only after the join is Init answered, and by then the file must no longer hold the entry.
    ending.join();
    EXPECT_THAT(Saved(path), Holds(Registrations()));
    kept.Close();
  }
  // A start that fails before the file is read closes the handler.
  Handler unread(Kept(), devices);
  // Here nobody calls Resume, so the waiting Init is released by Close, and with an error, as
  // nothing could be saved for it.
  std::jthread late([&] {
    EXPECT_THAT(unread.Init(alive, "b"), Fails("Ostrel is stopping and takes no registration now"));
  });
  ASSERT_TRUE(log.Await("Registering logic layer: " + alive));
  unread.Close();
  late.join();
  // The refused "b" has not reached the file, which still holds the empty list from the block
  // above.
  EXPECT_THAT(Saved(path), Holds(Registrations()));
}

TEST_F(KeptRegistrations, AnEntryThatIsNotValidIsSkippedAlone) {
  // Seven entries, of which the last is good. Places 0 to 4 are not valid by their fields or type.
  // Place 5 is well formed and fails only when its address is checked, so its warning names the
  // URL where the others name the place.
  dir.Write("ostrel.registrations.json",
            R"({"LogicLayers": [{"URL": 1}, {"InterfaceID": "a"}, {"URL": "u", "InterfaceID": ""},)"
            R"( {"URL": "u", "InterfaceID": "a", "Port": 1}, 7, {"URL": "http://[::1", )"
            R"("InterfaceID": "b"}, {"URL": ")" +
                alive + R"(", "InterfaceID": "good"}]})");
  Handler kept(Kept(), devices);
  kept.Resume();
  ASSERT_TRUE(log.Await("listDevices(good)"));
  kept.Close();
  // Saved fails on any entry that is not valid, so this also shows that the skipped ones have gone
  // from the file.
  EXPECT_THAT(Saved(path), Holds(Registrations{{.url = alive, .interface_id = "good"}}));
  const std::string skipped = "|WARNING|v-devices      |Logic layer registration ";
  for (const std::string_view warning :
       {"of http://[::1 in {} is not valid and is skipped: Logic layer URL \"http://[::1\" cannot "
        "be called: address \"[::1\": invalid host",
        "0 in {} is not valid and is skipped: json: LogicLayers.0.URL is not a string",
        "1 in {} is not valid and is skipped: json: a logic layer has no URL",
        "2 in {} is not valid and is skipped: json: a logic layer has no interface ID",
        "3 in {} is not valid and is skipped: json: unknown field \"Port\"",
        "4 in {} is not valid and is skipped: json: LogicLayers.4 is not an object"}) {
    // The format comes out of the table at run time, which fmt accepts only through fmt::runtime.
    EXPECT_EQ(log.Count(skipped + fmt::format(fmt::runtime(warning), path)), 1) << warning;
  }
  EXPECT_EQ(log.Count("|WARNING|v-devices"), 6);
  EXPECT_EQ(log.Count("Resuming registration of logic layer http://[::1"), 0);
}

// The setting is at fault, not the entry, which the next start with a mended address serves.
TEST_F(KeptRegistrations, StayWhileTheCCUAddressCannotBeCalled) {
  // This URL is rewritten to port 1999 at the CCU's address, so it can be called only if that
  // address can. The URL in alive is not rewritten and works with the bad setting.
  const std::string proxied = "xmlrpc_bin://127.0.0.1:31999";
  const Registrations file{{.url = alive, .interface_id = "good"},
                           {.url = proxied, .interface_id = "kept"}};
  ASSERT_THAT(WriteRegistrations(path, file), Succeeds());
  Handler::Settings settings = Kept();
  settings.ccu_addr = "ccu:2001";
  Handler kept(settings, devices);
  kept.Resume();
  ASSERT_TRUE(log.Await("listDevices(good)"));
  const std::string uncallable = fmt::format(
      "Logic layer URL \"{}\" is called at CCU.Address \"ccu:2001\", which cannot be called: it "
      "names a port",
      proxied);
  EXPECT_EQ(log.Count(fmt::format("|ERROR  |v-devices      |Logic layer registration of {} in {} "
                                  "is kept, and is served once CCU.Address is mended: {}",
                                  proxied, path, uncallable)),
            1);
  // A new registration that depends on the bad address is refused, and the kept entry does not
  // take the ID "new" from it.
  EXPECT_THAT(kept.Init(proxied, "new"), Fails(uncallable));
  // To register another logic layer and end it again makes the handler save. The entry that it
  // cannot serve must come through that with its ID and its place.
  EXPECT_THAT(kept.Init(dead, "d"), Succeeds());
  EXPECT_THAT(kept.Deinit(dead), Succeeds());
  EXPECT_THAT(Saved(path), Holds(file));
  EXPECT_EQ(log.Count("|WARNING|v-devices"), 0);

  // Its logic layer may still end it.
  EXPECT_THAT(kept.Init(proxied, ""), Succeeds());
  EXPECT_THAT(Saved(path), Holds(Registrations{{.url = alive, .interface_id = "good"}}));
  kept.Close();
}

TEST_F(KeptRegistrations, AFileThatCannotBeReadIsReplacedAtTheNextRegistration) {
  for (const auto& [text, error] : std::vector<std::pair<std::string, std::string>>{
           {"{",
            "parse error at line 1, column 2: syntax error while parsing object key - "
            "unexpected end of input; expected string literal"},
           {R"({"LogicLayers": {}})", "json: LogicLayers is not an array"},
           {R"({"LogicLayers": [], "URL": "x"})", R"(json: unknown field "URL")"},
           {"[]", "json: the value is not an object"},
           {"{} {}", "invalid content after top-level value"},
       }) {
    dir.Write("ostrel.registrations.json", text);
    EXPECT_THAT(ReadRegistrations(path), Fails(error)) << text;
    Handler kept(Kept(), devices);
    kept.Resume();
    // Counted without a wait, as the warning is in the log by the time Resume returns. The text of
    // the error differs from row to row, so each row finds one line.
    EXPECT_EQ(log.Count("|WARNING|v-devices      |Reading of logic layer registrations from " +
                        path + " failed, none resumed: " + error),
              1);
    // Resume leaves a file that it cannot read byte for byte as it was; only the registration that
    // follows replaces it.
    EXPECT_THAT(fs::ReadFile(path), Holds(text));
    EXPECT_THAT(kept.Init(alive, "a"), Succeeds());
    EXPECT_THAT(Saved(path), Holds(Registrations{{.url = alive, .interface_id = "a"}}));
    kept.Close();
  }
}

TEST_F(KeptRegistrations, WhoseSaveFailedAreSavedAtTheClose) {
  Handler::Settings settings = Kept();
  // There is no directory "sub" yet, so a save to this path fails.
  settings.registrations_file = dir.Path("sub/ostrel.registrations.json");
  Handler kept(settings, devices);
  kept.Resume();
  // Succeeds although the save fails: the registration holds in memory, and the failure shows only
  // in the log.
  EXPECT_THAT(kept.Init(alive, "a"), Succeeds());
  EXPECT_EQ(log.Count("|ERROR  |v-devices      |Saving of logic layer registrations to"), 1);
  // To write any file there creates the directory, after which the save at the close can succeed.
  dir.Write("sub/other", "");
  kept.Close();
  EXPECT_THAT(Saved(settings.registrations_file),
              Holds(Registrations{{.url = alive, .interface_id = "a"}}));
}

TEST_F(KeptRegistrations, WhoseSaveFailedAreSavedAgainWithoutAStop) {
  Handler::Settings settings = Kept();
  settings.registrations_file = dir.Path("sub/ostrel.registrations.json");
  // Short times, so that the handler tries the failed save again within the test.
  settings.save = {.delay = 1ms, .longest_pause = 1ms};
  Handler kept(settings, devices);
  kept.Resume();
  EXPECT_THAT(kept.Init(alive, "a"), Succeeds());
  ASSERT_TRUE(log.Await("|ERROR  |v-devices      |Saving of logic layer registrations to " +
                        settings.registrations_file + " failed: "));
  dir.Write("sub/other", "");
  // Awaited before the close, so it is the running handler that has made up for the failed save.
  ASSERT_TRUE(log.Await("|INFO   |v-devices      |Logic layer registrations saved to " +
                        settings.registrations_file + " after "));
  // Read before the close too, which could otherwise have written the file itself.
  EXPECT_THAT(Saved(settings.registrations_file),
              Holds(Registrations{{.url = alive, .interface_id = "a"}}));
  kept.Close();
}

// An empty host, also an empty CCU address, is this machine.
TEST(WireText, RewritesReceiverURLs) {
  for (const auto& [url, ccu_addr, address] : std::vector<std::array<std::string, 3>>{
           {"xmlrpc_bin://127.0.0.1:31999", "ccu", "ccu:1999"},
           {"xmlrpc_bin://127.0.0.1:31999", "", ":1999"},
           {"http://127.0.0.1:39292/bidcos", "ccu", "ccu:9292/bidcos"},
           {"http://127.0.0.1:39292/bidcos", "", ":9292/bidcos"},
           {"xmlrpc://127.0.0.1:39292/x", "ccu", "127.0.0.1:39292/x"},
           {"http://[::1]/", "ccu", "[::1]/"},
           {"http://[::]:2001", "ccu", "[::]:2001"},
           {"http://[fe80::1%eth0]:2001", "ccu", "[fe80::1%eth0]:2001"},
           {"ccu-2.home_net", "ccu", "ccu-2.home_net"},
           {"http://LocalHost/RPC3", "ccu", "LocalHost/RPC3"},
           {"http://:2014", "ccu", ":2014"},
           {"http://", "ccu", ""},
           {"http://0.0.0.0:2001", "ccu", "0.0.0.0:2001"},
           {"http://ccu.home.:2001/x", "ccu", "ccu.home.:2001/x"},
           {"http://[fe80::1%lo]", "ccu", "[fe80::1%lo]"},
           // Without brackets, the port comes after the last colon.
           {"http://::1:2014", "ccu", "::1:2014"},
           {"http://:::2015", "ccu", ":::2015"},
           {"http://fe80::1%lo:2016/x", "ccu", "fe80::1%lo:2016/x"},
           {"xmlrpc_bin://127.0.0.1:31999", "::1", "::1:1999"},
           {"xmlrpc_bin://127.0.0.1:31999", "[fe80::1%eth0]", "[fe80::1%eth0]:1999"},
       }) {
    EXPECT_THAT(ReceiverAddress(url, ccu_addr), Holds(address)) << url;
  }
}

// Every call to such a logic layer would fail.
TEST(WireText, RefusesReceiverURLsThatNoCallCouldReach) {
  // The port must lie between 1 and 65535: 65536 is one too many, and 0, also when written as 00,
  // is refused like an empty one after the colon.
  for (const auto& [url, error] : std::vector<std::pair<std::string, std::string>>{
           {"http://[::1", R"(address "[::1": invalid host)"},
           {"http://[::1]x:2001/", R"(address "[::1]x:2001/": invalid host)"},
           {"http://user@host/", R"(address "user@host/": invalid host)"},
           {"http://%", R"(address "%": invalid host)"},
           {"http://-:2001", R"(address "-:2001": invalid host)"},
           {"http://./RPC3", R"(address "./RPC3": invalid host)"},
           {"http://[.]:2001", R"(address "[.]:2001": invalid host)"},
           {"http://host:65536", "address host:65536: invalid port"},
           {"http://host:0", R"(address "host:0": invalid port)"},
           {"http://:00/x", R"(address ":00/x": invalid port)"},
           {"http://host:/", "address host:: invalid port"},
           {"http://host/a b", R"(invalid character in address "host/a b")"},
           // A host that holds ":" is an IPv6 address, and "%" comes only as its zone.
           {"http://127.0.0.1:2021:2021", R"(address "127.0.0.1:2021:2021": invalid host)"},
           {"http://%0:2012", R"(address "%0:2012": invalid host)"},
           {"http://%Z:2012", R"(address "%Z:2012": invalid host)"},
           {"http://a%b:2012", R"(address "a%b:2012": invalid host)"},
           {"http://[fe80::1%]:2012", R"(address "[fe80::1%]:2012": invalid host)"},
           {"http://[::1%lo%x]:2012", R"(address "[::1%lo%x]:2012": invalid host)"},
           {"http://broker+1:2012", R"(address "broker+1:2012": invalid host)"},
       }) {
    EXPECT_THAT(
        ReceiverAddress(url, "ccu"),
        Fails(fmt::format("Logic layer URL {} cannot be called: {}", text::Quote(url), error)));
  }
}

// The URL is valid, and no call to the CCU could succeed.
TEST(WireText, NamesACCUAddressThatNoCallCouldReach) {
  // In "c\x01u" the escape ends before the "u", which is no hexadecimal digit, so the text has
  // three characters and the middle one is a control character.
  for (const auto& [ccu_addr, reason] : std::vector<std::pair<std::string, std::string>>{
           {"http://ccu", "it names a scheme"},
           {"ccu/", "it names a path"},
           {"ccu ", "it holds a blank or a character that no URL holds"},
           {"c\x01u", "it holds a blank or a character that no URL holds"},
           {"ccu:8181", "it names a port"},
           {":8181", "it names a port"},
           {"[::1]:8181", "it names a port"},
           {"ccu+1", "it is no host name, IPv4 address or IPv6 address"},
           {"a%b", "it is no host name, IPv4 address or IPv6 address"},
           {"[ccu]", "it is no host name, IPv4 address or IPv6 address"},
           {"[::1", "it is no host name, IPv4 address or IPv6 address"},
       }) {
    // Both URLs are among those moved to the CCU's address, so a bad address makes either fail,
    // and the message names the setting along with the URL.
    for (const std::string_view url :
         {"xmlrpc_bin://127.0.0.1:31999", "http://127.0.0.1:39292/bidcos"}) {
      const auto address = ReceiverAddress(url, ccu_addr);
      EXPECT_THAT(address, Fails(fmt::format("Logic layer URL \"{}\" is called at CCU.Address {}, "
                                             "which cannot be called: {}",
                                             url, text::Quote(ccu_addr), reason)));
      // The error can also be told by its kind. That matters for registrations: one that fails for
      // the CCU's address is kept in the file, while one with a bad URL of its own is skipped.
      EXPECT_TRUE(!address && address.error().Is(CCUAddressUncallable())) << ccu_addr;
    }
    // The URL for the interface list is refused for the same reasons, but without naming a logic
    // layer.
    EXPECT_THAT(
        InterfaceURL(ccu_addr, 2121, "/RPC3"),
        Fails(fmt::format("CCU.Address {} cannot be called: {}", text::Quote(ccu_addr), reason)));
  }
}

TEST(InterfaceList, NamesTheCCUAddressInAURLThatReGaHssCalls) {
  // An IPv6 address gets brackets unless it has them, so that the port stands apart: "::1" gives
  // "[::1]:2121". An empty address becomes 127.0.0.1.
  for (const auto& [ccu_addr, url] : std::vector<std::pair<std::string, std::string>>{
           {"", "xmlrpc://127.0.0.1:2121/RPC3"},
           {"ccu.home", "xmlrpc://ccu.home:2121/RPC3"},
           {"192.168.0.20", "xmlrpc://192.168.0.20:2121/RPC3"},
           {"::1", "xmlrpc://[::1]:2121/RPC3"},
           {"[::1]", "xmlrpc://[::1]:2121/RPC3"},
           {"fe80::1%eth0", "xmlrpc://[fe80::1%eth0]:2121/RPC3"},
       }) {
    EXPECT_THAT(InterfaceURL(ccu_addr, 2121, "/RPC3"), Holds(url)) << ccu_addr;
  }
}

TEST(WireText, ResolvesDecimalReferencesOnce) {
  // What a reference yields is not read again: "&#38;#65;" becomes "&#65;" and not "A". Leading
  // zeros do no harm, and a form that is not made of decimal digits closed by ";" stays as it is.
  for (const auto& [raw, fixed] : std::vector<std::pair<std::string, std::string>>{
           {"a&#228;b&&#0034;", "aäb&\""},
           {"&#38;#65;", "&#65;"},
           {"&#228;n&#255;&#9;&#13;&#32;", "änÿ\t\r "},
           {"&#;&#x41;&#-1;&#65 &#65", "&#;&#x41;&#-1;&#65 &#65"},
       }) {
    EXPECT_THAT(FixStringParamValue(raw), Holds(any::Value(fixed)));
  }
}

// Stored, such a character would make the CCU fail to read the whole set.
TEST(WireText, RefusesReferencesToWhatTheCCUCannotReadBack) {
  // The greatest code allowed is 255, and below 32 the test above accepts tab and carriage return.
  // 4294967361 is 2 to the power of 32 plus 65, so a number cut to 32 bits would pass for "A"; it
  // has to be refused, not wrapped.
  for (const std::string raw : {"5 &#8364;", "&#256;", "&#55296;", "&#1114112;", "&#4294967361;",
                                "&#99999999999;", "&#0;", "&#1;", "&#31;"}) {
    EXPECT_THAT(FixStringParamValue(raw),
                Fails("unsupported character reference in string: " + raw));
  }
}

TEST(InterfaceList, HoldsOneEntryAndAllElseAsItWas) {
  // Holds what must not be taken for the entry: a name that only begins with N, an info that
  // equals it, and a whole entry with a closing tag inside a comment. The line break and the last
  // byte, which is not valid UTF-8, have to survive unchanged.
  const std::string other =
      "<interfaces>\r\n<ipc><name>N2</name><info>N</info></ipc>"
      "<!-- <ipc><name>N</name></ipc></interfaces> -->\xE4";
  // The blanks around the name do not count, so this is an entry for N and is replaced.
  const std::string stale = "<ipc> <name> N </name><url>old</url></ipc>";
  const std::string entry =
      "<ipc>\n\t \t<name>N</name>\n\t \t<url>a&amp;&lt;b&gt;</url>\n\t \t<info>I</info>\n\t</ipc>";
  const testing::ScratchDir dir;
  // Without an entry, a new one goes in before the closing tag. With two, the first is replaced
  // where it stands and the second removed, and the blank between them stays.
  for (const auto& [before, after] : std::vector<std::pair<std::string, std::string>>{
           {other, other + "\t" + entry + "\n"},
           {other + stale + " " + stale + "\n", other + entry + " \n"},
       }) {
    const std::string path = dir.Write("list.xml", before + "</interfaces>\n");
    // The second round finds the entry of the first and must leave the file the same, or it would
    // grow with each start.
    for (int start = 0; start < 2; ++start) {
      EXPECT_THAT(AddToInterfaceList(path, {"N", "a&<b>", "I"}), Succeeds());
      EXPECT_THAT(fs::ReadFile(path), Holds(after + "</interfaces>\n"));
    }
  }
  // Now the only closing tag is the one inside the comment, which does not count, so the call
  // fails and the file is left as it was.
  const std::string path = dir.Write("list.xml", other);
  EXPECT_THAT(AddToInterfaceList(path, {}), Fails("Invalid file format: " + path));
  EXPECT_THAT(fs::ReadFile(path), Holds(other));
}

}  // namespace
}  // namespace ostrel::ccu::itf::vdevices
