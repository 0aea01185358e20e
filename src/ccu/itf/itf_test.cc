/*
 * Tests the RPC layers without a network. Typed clients call through DirectCaller into a real
 * Dispatcher, which calls a Recorder that notes calls as text, so a test covers both conversions,
 * from arguments to wire values and back. Other tests bypass the typed clients to send wrong
 * arguments, or let the dispatcher give fixed replies to see how the clients judge them. The last
 * two put an Interconnector in the path or start one whose port cannot be opened.
 */
#include <cmath>

#include "ccu/itf/description_codec.h"
#include "ccu/itf/device_layer_client.h"
#include "ccu/itf/dispatcher.h"
#include "ccu/itf/interconnector.h"
#include "ccu/itf/logic_layer_client.h"
#include "ccu/itf/xmlrpc/fault.h"
#include "lib/testing/log_capture.h"
#include "lib/testing/result.h"

namespace ostrel::ccu::itf {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using testing::Fails;
using ::testing::HasSubstr;
using testing::Holds;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using testing::Succeeds;
using xmlrpc::Value;
using xmlrpc::Values;
using List = any::List;
using Map = any::Map;

// Only for test data that has a wire form, as the result is unwrapped without a look at its error.
Value V(const any::Value& value) { return xmlrpc::NewValue(value).value(); }

// The text form of a result, or its error.
std::string Show(const Result<Value>& result) {
  return result ? ToString(*result) : result.error().Message();
}

// Every field differs from the others, so that a mix-up shows.
const DeviceDescription kDevice{"a", "b", 1,   {"c"}, "d", "e", 2,   3,     {"f"}, "g", "h", 4,
                                5,   "i", "j", 6,     "k", "l", "m", {"n"}, "o",   7,   8};

// "F" fills every field by position, where the maximum 1.0 comes before the minimum 0.0, while the
// wire form has MIN before MAX. Special values have the kind of their parameter: -1.0 for the
// FLOAT, -1 for the INTEGER.
const ParamsetDescription kParamset{
    {"B", {.type = "BOOL", .default_value = false, .max = true, .min = false}},
    {"E", {.type = "ENUM", .default_value = "x", .max = "y", .min = "x", .value_list = {"x", "y"}}},
    {"F", {"FLOAT", 7, 1, 0.5, 1.0, 0.0, "%", 2, "c", "F", {{"OFF", -1.0}}}},
    {"I", {.type = "INTEGER", .default_value = 1, .max = 2, .min = 0, .special = {{"OFF", -1}}}},
};

// Both layers, noting each call as a line.
class Recorder : public LogicLayer, public DeviceLayer {
 public:
  using Text = std::string_view;
  using Texts = std::vector<std::string>;

  // The list becomes one line of text, such as "[Event id A:1 PONG 0.5]".
  Result<> Event(Text id, Text address, Text key, const any::Value& value) override {
    return Note({"Event", id, address, key, value});
  }
  Result<> NewDevices(Text id, DeviceDescriptions descriptions) override {
    // Notes only the addresses, so two copies of kDevice show as "b b".
    return Note({"NewDevices", id, JoinAddresses(descriptions)});
  }
  Result<> DeleteDevices(Text id, Texts addresses) override {
    return Note({"DeleteDevices", id, addresses});
  }
  Result<> UpdateDevice(Text id, Text address, std::int64_t hint) override {
    return Note({"UpdateDevice", id, address, hint});
  }
  Result<> ReplaceDevice(Text id, Text from, Text to) override {
    return Note({"ReplaceDevice", id, from, to});
  }
  Result<> ReaddedDevice(Text id, Texts addresses) override {
    return Note({"ReaddedDevice", id, addresses});
  }

  Result<> Init(Text url, Text id) override { return Note({"Init", url, id}); }
  Result<> Deinit(Text url) override { return Note({"Deinit", url}); }
  // The second description is empty, to see that one without any values survives the round trip.
  // Like the other methods that return data, this one leaves no line in `calls`.
  Result<DeviceDescriptions> ListDevices() override { return DeviceDescriptions{kDevice, {}}; }
  Result<> DeleteDevice(Text address, std::int64_t flags) override {
    return Note({"DeleteDevice", address, flags});
  }
  Result<DeviceDescription> GetDeviceDescription(Text address) override {
    // Knows the address "b" only, so that others show how an error of the layer travels back.
    return address == kDevice.address ? Result<DeviceDescription>(kDevice) : Error("Not found");
  }
  Result<ParamsetDescription> GetParamsetDescription(Text /*address*/, Text key) override {
    // Other keys give a parameter with no values set, which cannot be converted for the reply. The
    // test of wrong arguments and results relies on that.
    return key == "VALUES" ? kParamset : ParamsetDescription{{"P", {}}};
  }
  Result<Map> GetParamset(Text address, Text key) override {
    // Puts both arguments into the answer, so that a swap would show: "A" and "MASTER" give MASTER
    // as key and "A" as value.
    return Map{{std::string(key), address}};
  }
  Result<> PutParamset(Text address, Text key, const Map& paramset) override {
    return Note({"PutParamset", address, key, paramset});
  }
  Result<any::Value> GetValue(Text /*address*/, Text key) override {
    // Keys other than LEVEL give an empty value, which has no wire form.
    return key == "LEVEL" ? any::Value(0.5) : any::Value();
  }
  Result<> SetValue(Text address, Text key, const any::Value& value) override {
    return Note({"SetValue", address, key, value});
  }
  Result<bool> Ping(Text caller_id) override { return caller_id == "me"; }

  Texts calls;

 private:
  // Succeeds every time, so a failure seen by a test arose before or after the layer.
  Result<> Note(const List& call) {
    calls.push_back(any::ToString(call));
    return {};
  }
};

// Hands each call straight to a dispatcher.
class DirectCaller : public xmlrpc::Caller {
 public:
  // Keeps a reference only, so the dispatcher must outlive the caller.
  explicit DirectCaller(const xmlrpc::BasicDispatcher& dispatcher) : dispatcher_(dispatcher) {}

  Result<Value> Call(std::string_view method, const Values& params) const override {
    // Dispatch takes the parameters as one array value, not as a list of values.
    return dispatcher_.Dispatch(method, Value(params));
  }

 private:
  const xmlrpc::BasicDispatcher& dispatcher_;
};

// The dispatcher starts without methods, and each test adds a layer or calls Answer. It is
// declared before the two clients, whose callers refer to it, and is therefore destroyed after
// them.
class Layers : public ::testing::Test {
 protected:
  // Makes every method answer with `reply`.
  void Answer(const Result<Value>& reply) {
    // Reaches only methods that no layer has added, so tests use it with an empty dispatcher. The
    // reply is captured by copy, and a later call takes the place of an earlier one.
    dispatcher.HandleUnknown([reply](std::string_view, const Value&) { return reply; });
  }

  // Skips the typed clients, which could not send a wrong number or kind of arguments.
  std::string Call(std::string_view method, const List& args) {
    return Show(dispatcher.Dispatch(method, V(args)));
  }

  Recorder recorder;
  Dispatcher dispatcher;
  DeviceLayerClient device{"device", std::make_unique<DirectCaller>(dispatcher)};
  LogicLayerClient logic{"logic", std::make_unique<DirectCaller>(dispatcher)};
};

TEST(Descriptions, HaveTheirWireKeysInOrder) {
  EXPECT_EQ(ToString(ToValue(kDevice)),
            R"({TYPE:"a" ADDRESS:"b" RF_ADDRESS:1 CHILDREN:["c"] PARENT:"d" PARENT_TYPE:"e" )"
            R"(INDEX:2 AES_ACTIVE:3 PARAMSETS:["f"] FIRMWARE:"g" AVAILABLE_FIRMWARE:"h" VERSION:4 )"
            R"(FLAGS:5 LINK_SOURCE_ROLES:"i" LINK_TARGET_ROLES:"j" DIRECTION:6 GROUP:"k" TEAM:"l" )"
            R"(TEAM_TAG:"m" TEAM_CHANNELS:["n"] INTERFACE:"o" ROAMING:7 RX_MODE:8})");
  // A copy, as a special value is changed further down.
  ParameterDescription parameter = kParamset.at("F");
  EXPECT_EQ(Show(ToValue(parameter)),
            R"({TYPE:"FLOAT" OPERATIONS:7 FLAGS:1 DEFAULT:0.5 MIN:0.0 MAX:1.0 UNIT:"%" )"
            R"(TAB_ORDER:2 CONTROL:"c" ID:"F" SPECIAL:[{ID:"OFF" VALUE:-1.0}]})");
  // A parameter without an ID still has the key, with an empty text, and an empty list of special
  // values is left out, so ID comes last.
  EXPECT_THAT(Show(ToValue(kParamset.at("B"))), EndsWith(R"(ID:""})"));
  // A text is no valid special value of a FLOAT parameter, so the conversion fails instead of
  // sending it.
  parameter.special[0].value = "x";
  EXPECT_THAT(Show(ToValue(parameter)), EndsWith("of parameter description: string"));
}

TEST(Descriptions, MayLackKeysButNotHaveWrongOnes) {
  const auto device = [](const Map& map) { return ReadReply<DeviceDescription>("m", V(map)); };
  // An empty string stands for an empty list in CHILDREN, unknown keys are skipped, and absent
  // ones keep their defaults.
  EXPECT_THAT(device({{"ADDRESS", "A"}, {"CHILDREN", ""}, {"OTHER", 1}}),
              Holds(DeviceDescription{.address = "A"}));
  // PARAMSETS does not get the leniency that CHILDREN has.
  EXPECT_THAT(device({{"PARAMSETS", ""}}), Fails(EndsWith("Not an array")));
  // Texts are not parsed as numbers, not even "1".
  EXPECT_THAT(device({{"RF_ADDRESS", "1"}}), Fails(EndsWith("Not an int")));

  const auto special = [](const char* type, const Map& element) {
    const Map parameter{{"TYPE", type}, {"SPECIAL", List{element}}};
    return ReadReply<ParameterDescription>("m", V(parameter));
  };
  // The integer 1 is not widened to a double for a FLOAT parameter.
  EXPECT_THAT(special("FLOAT", {{"ID", "x"}, {"VALUE", 1}}), Fails(EndsWith("Not a double")));
  // Within a special value the keys are required, unlike those of the parameter itself.
  EXPECT_THAT(special("INTEGER", {{"VALUE", 1}}), Fails(EndsWith("Field not found: ID")));
  // For a BOOL the special values are not read at all, so even an element without keys does no
  // harm.
  EXPECT_THAT(special("BOOL", {}), Holds(ParameterDescription{.type = "BOOL"}));
}

TEST_F(Layers, DeviceLayerCallsArriveAsTheyWereMade) {
  dispatcher.AddDeviceLayer(recorder);
  // Both Init and Deinit travel as the method "init" and differ in the number of arguments. An
  // empty ID must therefore still be sent as the second one, or this call would arrive as a
  // Deinit.
  EXPECT_THAT(device.Init("url", ""), Succeeds());
  EXPECT_THAT(device.Deinit("url"), Succeeds());
  EXPECT_THAT(device.DeleteDevice("A", 1), Succeeds());
  EXPECT_THAT(device.PutParamset("A", "MASTER", {{"K", 1}}), Succeeds());
  EXPECT_THAT(device.SetValue("A:1", "STATE", true), Succeeds());
  // An empty value has no wire form, so this call never arrives: the list below has a single
  // SetValue.
  EXPECT_THAT(device.SetValue("A:1", "STATE", {}), Fails(StartsWith("Conversion of type")));
  EXPECT_THAT(recorder.calls,
              ElementsAre("[Init url ]", "[Deinit url]", "[DeleteDevice A 1]",
                          "[PutParamset A MASTER map[K:1]]", "[SetValue A:1 STATE true]"));

  EXPECT_THAT(device.ListDevices(), Holds(DeviceDescriptions{kDevice, {}}));
  EXPECT_THAT(device.GetDeviceDescription("b"), Holds(kDevice));
  EXPECT_THAT(device.GetDeviceDescription("x"), Fails("Not found"));
  EXPECT_THAT(device.GetParamsetDescription("A:1", "VALUES"), Holds(kParamset));
  EXPECT_THAT(device.GetParamset("A", "MASTER"), Holds(Map{{"MASTER", "A"}}));
  EXPECT_THAT(device.GetValue("A:1", "LEVEL"), Holds(any::Value(0.5)));
  EXPECT_THAT(device.Ping("me"), Holds(true));
  EXPECT_THAT(device.Ping("you"), Holds(false));
}

TEST_F(Layers, DeviceLayerChecksItsArgumentsAndResults) {
  dispatcher.AddDeviceLayer(recorder);
  // The table mixes three groups: wrong arguments, results of the layer that cannot be converted,
  // and methods that the dispatcher answers itself. The listDevices entry shows that surplus
  // arguments are ignored there.
  const std::tuple<std::string_view, List, std::string_view> cases[] = {
      {"init", {}, "Expected 1 or 2 arguments for init method: 0"},
      {"init", {"a", "b", "c"}, "Expected 1 or 2 arguments for init method: 3"},
      {"init", {"a", 1}, "Invalid argument(s) for init method: Not a string"},
      {"putParamset", {"a", "b", List()}, "for putParamset method: Not a struct"},
      {"putParamset", {"a", "b", Map{{"K", Map()}}}, "for putParamset method: Unexpected struct"},
      {"setValue", {"a", "b", List()}, "for setValue method: Unexpected array"},
      {"getValue", {"a", "b"}, "Conversion to XML-RPC value failed: Conversion of type <nil>"},
      {"getParamsetDescription", {"a", "b"}, "Conversion to XML-RPC value failed"},
      {"listDevices", {1, 2}, "[{TYPE:"},
      {"reportValueUsage", {1}, "true"},
      {"getLinks", {}, "[]"},
      {"getParamsetId", {}, "\"\""},
  };
  for (const auto& [method, args, expected] : cases) {
    // Compares a part only, as some entries give just the start or the middle of the text.
    EXPECT_THAT(Call(method, args), HasSubstr(expected));
  }
  // The calls that did reach the layer, such as getValue, are ones that the recorder does not
  // note.
  EXPECT_THAT(recorder.calls, IsEmpty());
}

TEST_F(Layers, LogicLayerChecksItsArguments) {
  dispatcher.AddLogicLayer(recorder);
  // Here the whole text must match. In newDevices the first description is empty and passes, and
  // the second fails for its numeric address. One description above the limit gives the 50001 in
  // the message, so 50000 are still accepted.
  const std::tuple<std::string_view, List, std::string_view> cases[] = {
      {"event", {"a", "b", "c"}, "Expected 4 arguments for event method: 3"},
      {"event", {"a", "b", 1, 2}, "Invalid argument for event method: Not a string"},
      {"listDevices", {"a", "b"}, "Expected one argument for listDevices method: 2"},
      {"newDevices", {"a", "b"}, "Invalid argument for newDevices method: Not an array"},
      {"newDevices",
       {"a", List{Map(), Map{{"ADDRESS", 1}}}},
       "Invalid device description for newDevices method: Not a string"},
      {"newDevices",
       {"a", List(kMaxDeviceDescriptions + 1, Map())},
       "Invalid device description for newDevices method: Too many device descriptions: 50001"},
      {"deleteDevices",
       {"a", List{1}},
       "Invalid argument(s) for deleteDevices method: Not a string"},
      {"setReadyConfig", {1}, "\"\""},
  };
  for (const auto& [method, args, expected] : cases) {
    EXPECT_EQ(Call(method, args), expected);
  }
  EXPECT_THAT(recorder.calls, IsEmpty());
}

TEST_F(Layers, ClientsInsistOnEmptyReplies) {
  // These three replies all count as empty, for commands as well as for a list of devices.
  for (const Value& reply : {Value(), Value::Absent(), V(List())}) {
    Answer(reply);
    EXPECT_THAT(device.Deinit("url"), Succeeds());
    EXPECT_THAT(logic.DeleteDevices("id", {}), Succeeds());
    EXPECT_THAT(logic.ListDevices("id"), Holds(IsEmpty()));
  }
  // Near misses: a single space is not an empty string, and an array holding one empty string is
  // not an empty array.
  const std::pair<any::Value, std::string> cases[] = {
      {" ", "String not empty"}, {List{""}, "Array not empty"}, {Map(), "Not a string or array"}};
  for (const auto& [reply, complaint] : cases) {
    Answer(V(reply));
    // The device client has one text for all three cases, while the logic client names the reason.
    EXPECT_THAT(device.Deinit("url"),
                Fails("Invalid response for method init: Expected emtpy string/array as response"));
    EXPECT_THAT(logic.Event("id", "A:1", "K", 1),
                Fails("Invalid response for method event: " + complaint));
  }
}

TEST_F(Layers, ClientsCheckOtherRepliesAndPassFaultsOn) {
  // Ping accepts a boolean wrapped in an array, but GetValue takes no array as a value.
  Answer(V(List{true}));
  EXPECT_THAT(device.Ping("me"), Holds(true));
  EXPECT_THAT(device.GetValue("A", "K"),
              Fails("Invalid response from method getValue: Unexpected array"));
  // A struct within a struct, so the outer one is a valid paramset but its member "K" is not a
  // valid value.
  Answer(V(Map{{"K", Map()}}));
  EXPECT_THAT(device.Ping("me"),
              Fails("Invalid response from method ping: Not a bool or invalid, Not an array"));
  EXPECT_THAT(device.GetParamset("A", "MASTER"),
              Fails("Invalid XML response for getParamset: Unexpected struct"));
  EXPECT_THAT(logic.ListDevices("id"), Fails("Invalid XML response for listDevices: Not an array"));
  // A fault must come through the client with its code and text intact, so that callers can tell
  // it by comparison.
  Answer(xmlrpc::ToError({-2, "Unknown instance"}));
  EXPECT_TRUE(device.SetValue("A", "K", 1).error().Is(xmlrpc::MethodError{-2, "Unknown instance"}));
}

TEST_F(Layers, InterconnectorForwardsEveryCallbackButPongAndNumbersThatAreNotFinite) {
  const testing::LogCapture log;
  http::Mux mux;
  // Never started, so it has no clients and every interface ID is unknown. The callbacks are to be
  // forwarded regardless.
  Interconnector interconnector({}, mux, recorder, {});
  dispatcher.AddLogicLayer(interconnector);
  EXPECT_THAT(logic.Event("id", "CENTRAL:0", "PONG", "me"), Succeeds());
  EXPECT_THAT(logic.Event("id", "CENTRAL", "K", 1), Succeeds());
  EXPECT_THAT(logic.Event("id", "A:1", "PONG", 0.5), Succeeds());
  EXPECT_THAT(logic.Event("id", "A:1", "TEMPERATURE", std::nan("")), Succeeds());
  EXPECT_THAT(logic.Event("id", "A:1", "TEMPERATURE", -HUGE_VAL), Succeeds());
  EXPECT_THAT(logic.NewDevices("id", {kDevice, kDevice}), Succeeds());
  EXPECT_THAT(logic.DeleteDevices("id", {"A:1", "A"}), Succeeds());
  // These go by name with raw arguments, and their replies are not looked at, as the recorded
  // lines below show whether they arrived.
  Call("updateDevice", {"id", "A", 1});
  Call("replaceDevice", {"id", "A", "B"});
  Call("readdedDevice", {"id", List{"B"}});
  EXPECT_THAT(recorder.calls, ElementsAre("[Event id CENTRAL K 1]", "[Event id A:1 PONG 0.5]",
                                          "[NewDevices id b b]", "[DeleteDevices id [A:1 A]]",
                                          "[UpdateDevice id A 1]", "[ReplaceDevice id A B]",
                                          "[ReaddedDevice id [B]]"));
  // Five events and five other callbacks make ten. The PONG and the two values that are not finite
  // count too, as the client lookup comes before the filter.
  EXPECT_EQ(log.Count("Callback received for unknown interface ID: id"), 10);
  EXPECT_EQ(log.Count("Event of A:1.TEMPERATURE ignored: Value not finite: NaN"), 1);
  EXPECT_EQ(log.Count("Event of A:1.TEMPERATURE ignored: Value not finite: -Inf"), 1);
}

TEST_F(Layers, InterconnectorMakesNoClientsWithoutItsPort) {
  http::Mux mux;
  std::vector<std::string> errors;
  // Port numbers end at 65535, so listening on 70000 is bound to fail, whatever else runs on the
  // machine.
  Interconnector interconnector({.types = {Type::kSystem}, .binrpc_port = 70'000}, mux, recorder,
                                [&](const Error& error) { errors.push_back(error.Message()); });
  interconnector.Start();
  EXPECT_THAT(errors, ElementsAre(StartsWith("Listen on address :70000 failed")));
  // The type was configured, but Start returned before it made any client.
  EXPECT_THAT(interconnector.Client("System"), Fails("Unknown interface client ID: System"));
  // The path is still free, since the BIN-RPC server starts first and its failure keeps the path
  // from being claimed.
  EXPECT_THAT(mux.Handle("/RPC2", {}), Succeeds());
}

}  // namespace
}  // namespace ostrel::ccu::itf
