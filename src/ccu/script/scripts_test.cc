// Runs the scripts through the interpreter of the stand-in CCU.

#include "ccu/script/client.h"
#include "ccu/script/rega_dom.h"
#include "lib/testing/eventually.h"
#include "lib/testing/process.h"
#include "lib/testing/result.h"
#include "lib/text/unicode.h"

namespace ostrel::ccu::script {
namespace {

using ::testing::_;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using testing::Fails;
using ::testing::FieldsAre;
using ::testing::Ge;
using ::testing::HasSubstr;
using testing::Holds;
using ::testing::IsEmpty;
using ::testing::IsFalse;
using ::testing::Optional;
using testing::Succeeds;

// As in scripts_test_home.py.
const std::string kName = R"(<xml><exec>"); \n %41 {{.}} ! Küche)";
// Expected as the description of a room, a variable and a program, which all pass through asField.
const std::string kFlatProse = "a b c d e";

// Each test has a CCU process of its own. The members depend on their order: the address is needed
// by the process and the client, and the client is destroyed before the process it talks to.
class Scripts : public ::testing::Test {
 protected:
  // The process may not listen yet when the constructor returns. If it does not in time, the
  // assertion ends the test before its body.
  void SetUp() override { ASSERT_TRUE(testing::AwaitListener(address_ + ":8181")); }

  // Unwraps the result of the request, while an error of the single object stays in the Value's
  // `err`.
  Value Read(const ValObjDef& object) const { return client_.ReadValues({object}).value().at(0); }

  // In whole seconds, like the times that the scripts print. Otherwise a write at 5.7 s, stamped 5
  // s, would seem older than a start at 5.3 s.
  const Time start_ = std::chrono::floor<std::chrono::seconds>(Time::clock::now());
  const std::string address_ = testing::PrivateLoopbackAddress();
  const testing::Process ccu_{{"/usr/bin/python3", "-B", TEST_HOME, TOOLS_DIR, address_}};
  const Client client_{{}, {.addr = address_}};
};

TEST_F(Scripts, ExploreRoomsFunctionsDevicesAndChannels) {
  // The short period makes the renaming below show up without a Refresh. The last argument is a
  // pause of zero.
  ReGaDOM dom(client_, std::chrono::milliseconds(10), {});
  dom.Start();
  // Start does not wait for the first exploration, and until that has succeeded there is no device
  // to find.
  ASSERT_TRUE(testing::Eventually([&] { return dom.Device("RF1").has_value(); }));

  EXPECT_THAT(dom.Device("RF1"), Optional(FieldsAre(_, kName, "RF1")));
  // This channel has neither rooms nor functions, so the script prints two empty lines for it,
  // which must not shift the channels that follow.
  EXPECT_THAT(dom.Channel("RF1:0"), Optional(FieldsAre(_, _, "RF1:0", IsEmpty(), IsEmpty())));
  const ChannelDef channel = dom.Channel("RF1:1").value();
  EXPECT_EQ(channel.display_name, kName + ":1");
  // The script lists rooms by channel, while the room here lists its channels by address. One
  // address holds a quote and a backslash.
  EXPECT_THAT(dom.Room(channel.rooms.at(0)),
              Optional(FieldsAre(_, kName, kFlatProse, ElementsAre("RF1:1", "RF\"2\\:1"))));
  EXPECT_THAT(dom.Room(channel.rooms.at(1)), Optional(FieldsAre(_, "Hall", "", _)));
  EXPECT_THAT(dom.Function(channel.functions.at(0)),
              Optional(FieldsAre(_, "Light", kName, ElementsAre("RF1:1"))));
  // The ID is well formed and its object exists, so only the script's test for OT_DEVICE can
  // refuse it.
  EXPECT_THAT(client_.Channels(channel.ise_id),
              Fails(EndsWith("HM script signals error: Object not found or has wrong type")));

  // The next period brings a change, and leaves the old snapshot as it was.
  const auto functions = dom.Functions();
  ASSERT_THAT(client_.Execute(R"(dom.GetObject("Light").Name("Lamps");)"), Succeeds());
  // Renaming leaves the ISE ID as it was, so the lookup still finds the function.
  EXPECT_TRUE(testing::Eventually(
      [&] { return dom.Function(channel.functions[0])->display_name == "Lamps"; }));
  EXPECT_EQ(functions->begin()->second.display_name, "Light");
}

TEST_F(Scripts, ListReadAndWriteSystemVariables) {
  const SysVarDefs defs = client_.SystemVariables().value();
  std::vector<std::string> texts;
  for (const SysVarDef& def : defs) {
    texts.push_back(ToString(def));
  }
  // The empty entry of "a;;c" has to survive: without it "c" would move from index 2, which is
  // written below, to index 1.
  ASSERT_THAT(
      texts,
      ElementsAre(EndsWith("type: ALARM, valueName0: quiet, valueName1: loud"),
                  EndsWith("type: ENUM, valueList: a;;c"),
                  EndsWith("type: BOOL, valueName0: , valueName1: " + kName),
                  EndsWith("unit: °C, operations: 7, type: FLOAT, minimum: -0.5, maximum: 1.5E+06"),
                  EndsWith("Text, description: a b c d e, unit: , operations: 7, type: STRING")));
  // A name must match in full, so the prefix "Fla" finds nothing.
  EXPECT_EQ(Find(defs, "Flag"), &defs[2]);
  EXPECT_EQ(Find(defs, "Fla"), nullptr);
  EXPECT_EQ(Find(defs, "Z"), nullptr);

  // Entry i of both lists belongs to defs[i], so their order follows the types above. The text is
  // written as "" again, so there only the time stamp and the third field show that the write took
  // place.
  const any::List zeros = {false, 0, false, 0.0, ""};
  const any::List written = {true, 2, true, -21.5, ""};
  const std::vector<Value> before = client_.ReadSysVars(defs).value();
  for (size_t i = 0; i < defs.size(); ++i) {
    EXPECT_THAT(before.at(i), FieldsAre(zeros[i], Time(), true, IsFalse()));
    EXPECT_THAT(client_.WriteSysVar(defs[i], written[i]), Succeeds());
    EXPECT_THAT(Read({defs[i].ise_id, defs[i].type}),
                FieldsAre(written[i], Ge(start_), false, IsFalse()));
  }
}

TEST_F(Scripts, KeepHostileTextsUnchanged) {
  std::string every_character;
  // Covers ISO-8859-1, from which SplitReply converts, except for the character 0.
  for (char32_t code = 1; code <= 0xFF; ++code) {
    text::AppendCharacter(every_character, code);
  }
  const ValObjDef variable = {"Text", "STRING"};
  // Each text attacks a different step: the trailer mark, a final "\r" that SplitReply would cut
  // off, a backslash in front of the closing quote, and lines that imitate an answer of
  // kReadValues.
  for (const std::string& text : {kName, every_character, std::string("a\r"), std::string("\\"),
                                  std::string("\nOK\r\n1\n%0A+\\x41\\t")}) {
    ASSERT_THAT(client_.WriteValue(variable, text), Succeeds());
    // The variable is read twice because a text that spilled over its line would spoil the second
    // answer.
    const std::vector<Value> values = client_.ReadValues({variable, variable}).value();
    EXPECT_EQ(values.at(0).value, text);
    EXPECT_EQ(values.at(1).value, text);
  }
}

TEST_F(Scripts, TakeAnIDForNothingButAName) {
  const ValObjDef level = {"BidCos-RF.RF\"2\\:1.LEVEL", "FLOAT"};
  ASSERT_THAT(client_.WriteValue(level, 0.25), Succeeds());
  EXPECT_EQ(Read(level).value, 0.25);
  // "Hall" is a room: it exists but holds no value.
  EXPECT_EQ(Read({"Hall", "BOOL"}).err->Message(), "Object has wrong type");
  EXPECT_THAT(client_.WriteValue({"Hall", "BOOL"}, true), Fails(EndsWith("has wrong type")));

  // The first two would set "Flag" if they ran as code. The third contains a backslash and a "t",
  // not a tab, so it must stay one name and not become two.
  for (const std::string id : {R"(1); dom.GetObject("Flag").State(true); dom.GetObject(1)",
                               R"("); dom.GetObject("Flag").State(true); dom.GetObject(")",
                               R"(Flag\tFlag)", "\\", "\n<xml><exec>"}) {
    EXPECT_EQ(Read({id, "BOOL"}).err->Message(), "Not found");
    EXPECT_THAT(client_.WriteValue({id, "BOOL"}, true), Fails(EndsWith("error: Not found")));
    EXPECT_THAT(client_.Channels(id), Fails(HasSubstr("Object not found")));
    EXPECT_THAT(client_.ExecProgram({.ise_id = id}), Fails(HasSubstr("Object not found")));
    EXPECT_THAT(client_.ReadExecTime({.ise_id = id}), Fails(HasSubstr("Object not found")));
  }
  // A real tab would make two IDs of one in the list for kReadValues. The length 5 keeps the final
  // NUL in the string. The whole request fails here, not just the one object.
  for (const std::string& id : {std::string("Flag\tFlag"), std::string("Flag\0", 5)}) {
    EXPECT_THAT(client_.ReadValues({{id, "BOOL"}}), Fails(HasSubstr("Invalid object ID")));
    EXPECT_THAT(client_.WriteValue({id, "BOOL"}, true), Fails(HasSubstr("Invalid object ID")));
  }
  // It would be true if one of the writes above had reached it.
  EXPECT_EQ(Read({"Flag", "BOOL"}).value, false);
}

TEST_F(Scripts, ListAndStartPrograms) {
  const std::vector<ProgramDef> programs = client_.Programs().value();
  ASSERT_THAT(programs, ElementsAre(FieldsAre(_, kName, kFlatProse, true, false)));
  // Before its first run, a program has the epoch as its time.
  EXPECT_THAT(client_.ReadExecTime(programs[0]), Holds(Time()));
  EXPECT_THAT(client_.ExecProgram(programs[0]), Succeeds());
  EXPECT_THAT(client_.ReadExecTime(programs[0]), Holds(Ge(start_)));
}

}  // namespace
}  // namespace ostrel::ccu::script
