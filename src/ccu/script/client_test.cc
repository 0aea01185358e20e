// Answers the client with what no working CCU would send.

#include "ccu/script/client.h"

#include <cmath>
#include <cstdlib>
#include <future>
#include <map>

#include "ccu/script/rega_dom.h"
#include "lib/conc/guarded.h"
#include "lib/testing/eventually.h"
#include "lib/testing/http.h"
#include "lib/testing/log_capture.h"
#include "lib/testing/process.h"
#include "lib/testing/result.h"
#include "lib/text/strings.h"

namespace ostrel::ccu::script {
namespace {

using ::testing::_;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using testing::Eventually;
using testing::Fails;
using ::testing::FieldsAre;
using ::testing::HasSubstr;
using testing::Holds;
using ::testing::IsEmpty;
using ::testing::Optional;
using ::testing::StartsWith;
using testing::Succeeds;

// Central European time, two hours ahead in summer. Set before any thread runs.
[[maybe_unused]] const int kZoneIsSet = ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);

// Runs a CCU in the test's own process and a client that talks to it. The order of the members
// matters: the address comes before what is built from it, and the state before the peer whose
// handler locks it, so that it also outlives the peer.
class Replies : public ::testing::Test {
 protected:
  struct State {
    int status = 200;
    std::map<std::string, std::string> replies;  // By a part of the script; the last match counts.
    // The body of the latest request. Tests that expect no request check that it is still empty.
    std::string script;
  };

  // Gives the client, with `reply` as the answer to every script.
  const Client& After(std::string reply) {
    // Replaces the whole map, so no answer of an earlier call remains. The status is left as it
    // is.
    state_.Lock()->replies = {{"", std::move(reply)}};
    return client_;
  }

  void Serve(http::ResponseWriter& writer, http::Request& request) {
    // Held until the answer is sent, because `answer` is a view into the map, which a test may
    // replace meanwhile.
    const auto state = state_.Lock();
    state->script = request.read_body(size_t{1} << 20).value();
    std::string_view answer;
    for (const auto& [part, reply] : state->replies) {
      // The map is walked in the order of its keys, so a script with both "Channels" and
      // "ID_ROOMS" in it would get the answer for "ID_ROOMS".
      answer = text::Contains(state->script, part) ? reply : answer;
    }
    std::ignore = writer.Send(state->status, answer);
  }

  testing::LogCapture log_;
  conc::Guarded<State> state_;
  const std::string address_ = testing::PrivateLoopbackAddress();
  const std::string url_ = "http://" + address_ + ":8181/tclrega.exe";
  const testing::HttpPeer peer_{std::bind_front(&Replies::Serve, this), address_ + ":8181"};
  const Client client_{{}, {.addr = address_}};
};

TEST_F(Replies, AreSplitIntoLinesWithoutTheTrailer) {
  // Holds a line break and a run of 70,000 bytes, so it would add lines and break the limit on
  // their length if it were not cut off before the split.
  const std::string trailer =
      "<xml><exec>x</exec><s>a\n" + std::string(70'000, 'b') + "\n</s></xml>";
  // The first "<xml><exec>" is part of the output and stays, as the trailer starts at the last
  // one. One "\r" goes with the line break, so "\r\r\n" leaves the other in the line.
  EXPECT_THAT(After("OK\r\n\r\n<xml><exec>\xB0\r\r\nlast" + trailer).Execute("ä"),
              Holds(ElementsAre("OK", "", "<xml><exec>°\r", "last")));
  // Scripts travel in ISO-8859-1, where "ä" is this one byte, and not the two of UTF-8.
  EXPECT_EQ(state_.Lock()->script, "\xE4");
  EXPECT_THAT(After(trailer).Execute(""), Holds(IsEmpty()));
  // 65,535 bytes are the longest line that passes. Neither form of line ending counts towards
  // them.
  EXPECT_THAT(After(std::string(65'535, 'a') + "\n").Execute(""), Succeeds());
  EXPECT_THAT(After(std::string(65'535, 'a') + "\r\n").Execute(""), Succeeds());
}

TEST_F(Replies, FailWithTheirTransport) {
  const std::string parsing = "Parsing of response failed from " + url_ + ": ";
  // The limit applies after the conversion to UTF-8: 32,768 bytes become 65,536, which is one too
  // many.
  EXPECT_THAT(After(std::string(32'768, '\xE4')).Execute(""), Fails(StartsWith(parsing + "line")));

  // The limit is inclusive: the four bytes of "OK\r\n" pass, and a fifth fails the call.
  const Client limited({}, {.addr = address_, .resp_limit = 4});
  After("OK\r\n");
  EXPECT_THAT(limited.Execute(""), Holds(ElementsAre("OK")));
  After("OK\r\n1");
  EXPECT_THAT(limited.Execute(""), Fails(StartsWith(parsing)));

  state_.Lock()->status = 500;
  EXPECT_THAT(client_.SystemVariables(),
              Fails("Retrieving list of system variables failed: HTTP request failed on " + url_ +
                    " with code: 500 Internal Server Error"));
}

// Unlike the list of system variables, these lists do not skip a bad record, since one such record
// fails the call.
TEST_F(Replies, FailAListAsAWhole) {
  EXPECT_THAT(After("OK").Rooms(), Holds(IsEmpty()));
  EXPECT_THAT(After("").Functions(),
              Fails("Retrieving rooms/channels: Expected at least one response line"));
  // A first line other than "OK" is taken for the script's own error message.
  EXPECT_THAT(After("No").Programs(), Fails("Retrieving programs: HM script signals error: No"));
  EXPECT_THAT(After("OK\n1\ta\tA\n2\tb").Devices(),
              Fails("Retrieving devices: Invalid response line: 2\tb"));
  // A channel takes three lines: its own fields, its rooms and its functions. The first one here
  // is complete with two empty lines, and the second stops after one line.
  EXPECT_THAT(After("OK\n1\ta\tA\n\n\n2\tb\tB").Channels("7"),
              Fails("Retrieving channels of device 7: Remaining lines are not complete"));
  // All three lines are there, but the first has two fields instead of three.
  EXPECT_THAT(After("OK\n1\ta\n\n\n").Channels("7"), Fails(HasSubstr("Invalid response line")));
}

TEST_F(Replies, LoseOnlyTheMalformedSystemVariables) {
  // The first line has ten fields instead of eleven. The next three have an "x" for the
  // operations, the minimum and the maximum. The last has an "x" for both limits, which an ENUM
  // does not use.
  After(
      "1\ta\t\t1\t\t0\t7\tFLOAT\t\t\n"
      "2\tb\t\t1\t\t0\tx\tFLOAT\t\t\t\n"
      "3\tc\t\t1\t\tx\t7\tFLOAT\t\t\t\n"
      "4\td\t\tx\t\t0\t7\tFLOAT\t\t\t\n"
      "5\te\t\tx\t\tx\t7\tENUM\t\t\t\n");
  // An empty list text splits into one empty entry, not into none.
  const SysVarDef intact = {
      .ise_id = "5", .name = "e", .operations = 7, .type = "ENUM", .value_list = Lines{""}};
  EXPECT_THAT(client_.SystemVariables(), Holds(ElementsAre(intact)));
  // The digit at the end is the ISE ID that starts the logged line, and so ties each warning to
  // its variable.
  for (const char* warning : {"response line: 1", "operations: 2", "minimum: 3", "maximum: 4"}) {
    EXPECT_EQ(log_.Count(fmt::format("list of system variables: Invalid {}", warning)), 1);
  }
}

TEST_F(Replies, GiveTypedValuesOrFailTheRead) {
  const Time minute(std::chrono::seconds(60));
  // "Not found" takes up one line, and the type of that object is not looked at, so "OTHER" does
  // no harm. The other two take three lines each. The empty INTEGER becomes 0 and uncertain, and
  // the surplus line is ignored.
  EXPECT_THAT(After("Not found\nOK\n60\nT\nOK\n60\n\nextra")
                  .ReadValues({{"1", "OTHER"}, {"2", "ACTION"}, {"3", "INTEGER"}}),
              Holds(ElementsAre(FieldsAre(any::Value(), Time(), false, ::testing::IsTrue()),
                                FieldsAre(true, minute, false, _), FieldsAre(0, minute, true, _))));

  // Each of these fails the whole read, and not just the object. Percent escapes are decoded
  // before the value is parsed, which is why "1%2C5" is reported as "1,5".
  const std::initializer_list<std::array<std::string, 3>> cases = {
      {"BOOL", "OK\nx\n1", "Invalid timestamp: x"},
      {"BOOL", "OK\n99999999999999\n1", "Invalid timestamp: 99999999999999"},
      {"STRING", "OK\n1\n%4", "Invalid percent encoding: %4"},
      {"ALARM", "OK\n1\nyes", "Invalid BOOL/ALARM/ACTION value: yes"},
      {"ENUM", "OK\n1\n3000000000", "Invalid INTEGER/ENUM value: 3000000000"},
      {"FLOAT", "OK\n1\n1%2C5", "Invalid FLOAT value: 1,5"},
      {"OTHER", "OK\n1\n1", "Unsupported type: OTHER"},
  };
  for (const auto& [type, reply, error] : cases) {
    EXPECT_THAT(After(reply).ReadValues({{"7", type}}),
                Fails("Reading value of 7 failed: " + error));
  }
  const auto failed = [](const char* message) {
    return FieldsAre(any::Value(), Time(), false,
                     Optional(::testing::Property(&Error::Message, message)));
  };
  // A number that is not finite costs its own object alone: the timestamp is dropped with the
  // value, and the third object is still read.
  EXPECT_THAT(After("OK\n60\nnan\nOK\n60\n-inf\nOK\n60\n1.5")
                  .ReadValues({{"1", "FLOAT"}, {"2", "FLOAT"}, {"3", "FLOAT"}}),
              Holds(ElementsAre(failed("Value not finite: nan"), failed("Value not finite: -inf"),
                                FieldsAre(1.5, minute, false, ::testing::Eq(std::nullopt)))));
  // The first object uses up "Not found". That leaves the second with no line at all, or with two
  // of its three.
  for (const char* reply : {"Not found", "Not found\nOK\n1\n"}) {
    EXPECT_THAT(After(reply).ReadValues({{"1", "BOOL"}, {"2", "BOOL"}}),
                Fails("Reading object values failed: Unexpected end of response"));
  }
}

TEST_F(Replies, WithAValueTooLongFailOnlyItsObject) {
  // Both 65,536 bytes in UTF-8.
  for (const std::string& value : {std::string(65'536, 'a'), std::string(32'768, '\xE4')}) {
    // That the third value arrives shows that an overlong line still counts as one line, so the
    // objects after it keep their places.
    const Result<std::vector<Value>> read =
        After("OK\n60\nfirst\nOK\n60\n" + value + "\r\nOK\n60\nthird\n")
            .ReadValues({{"1", "STRING"}, {"2", "STRING"}, {"3", "STRING"}});
    ASSERT_THAT(read, Succeeds());
    EXPECT_EQ((*read)[0].value, "first");
    EXPECT_THAT((*read)[1].err, Optional(::testing::Property(
                                    &Error::Message,
                                    "Reading value of 2 failed: line is longer than 65535 bytes")));
    EXPECT_EQ((*read)[2].value, "third");
  }

  const std::string overlong = std::string(65'536, 'a') + "\n";
  // The long line stands in turn for the first status, the first timestamp and the second status.
  // None of these can be put down to a value, so the read fails as a whole.
  for (const std::string& reply : {overlong, "OK\n" + overlong + "1", "OK\n60\n1\n" + overlong}) {
    EXPECT_THAT(After(reply).ReadValues({{"1", "STRING"}, {"2", "STRING"}}),
                Fails("Reading object values failed: line is longer than 65535 bytes"));
  }
}

TEST_F(Replies, AreNotAskedForWithATextTooLongToBeReadBack) {
  // With the size of its line in a reply where that is too long. "%", "\n", "\r" and "<" take three
  // bytes each there, and "ä" two.
  const auto repeated = [](std::string_view piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
      text += piece;
    }
    return text;
  };
  // 5,461 times four characters of three bytes are 65,532 bytes. Three more reach the limit of
  // 65,535, and a fourth exceeds it.
  const std::string escaped = repeated("%\n\r<", 5'461);
  // A size of 0 marks a text that must be accepted.
  const std::initializer_list<std::pair<std::string, size_t>> cases = {
      {std::string(65'535, 'a'), 0},
      {std::string(65'536, 'a'), 65'536},
      {std::string(21'845, '%'), 0},
      {std::string(21'845, '%') + "a", 65'536},
      {escaped + "aaa", 0},
      {escaped + "aaaa", 65'536},
      {repeated("ä", 32'767) + "a", 0},
      {repeated("ä", 32'768), 65'536},
  };
  for (const auto& [text, size] : cases) {
    // An accepted text leaves its script behind, which would spoil the check below for the next
    // one.
    state_.Lock()->script.clear();
    const Result<> written = After("OK").WriteValue({"7", "STRING"}, text);
    if (size == 0) {
      EXPECT_THAT(written, Succeeds());
      continue;
    }
    EXPECT_THAT(written, Fails(fmt::format("Writing of object 7 failed: Text too long: its line in "
                                           "a reply would hold {} bytes, more than 65535",
                                           size)));
    // The kind of the error has to survive the added message, as callers tell such a text from
    // other failures by it.
    EXPECT_TRUE(!written && written.error().Is(TextTooLong()));
    EXPECT_EQ(state_.Lock()->script, "");
  }
}

TEST_F(Replies, AreNotAskedForWithAValueThatCannotBeWritten) {
  // Nothing is converted to fit: the integer 2 is refused for FLOAT, and 1.5 for ENUM. 1 << 31 is
  // one more than the largest integer of 32 bits.
  const std::initializer_list<std::tuple<std::string, any::Value, std::string>> cases = {
      {"BOOL", "true", "Invalid type for BOOL/ALARM/ACTION: \"true\""},
      {"ENUM", 1.5, "Invalid type for INTEGER/ENUM: 1.5"},
      {"INTEGER", std::int64_t{1} << 31, "Invalid INTEGER/ENUM value: 2147483648"},
      {"FLOAT", 2, "Invalid type for FLOAT: 2"},
      {"FLOAT", std::nan(""), "Invalid FLOAT value: NaN"},
      {"FLOAT", -HUGE_VAL, "Invalid FLOAT value: -Inf"},
      {"STRING", std::string(1, '\0'), "Invalid character NUL in text: \"\\x00\""},
      {"STRING", "€", "character U+20AC is not supported by ISO-8859-1"},
      {"OTHER", 1, "Unsupported type: OTHER"},
  };
  for (const auto& [type, value, error] : cases) {
    EXPECT_THAT(client_.WriteValue({"7", type}, value),
                Fails("Writing of object 7 failed: " + error));
  }
  // All of them were refused before a request was made.
  EXPECT_EQ(state_.Lock()->script, "");

  // This value does reach the CCU, and the failure comes from the reply. The script shows that the
  // number is written out in full, without an exponent.
  EXPECT_THAT(After("").WriteValue({"7", "FLOAT"}, 1e21), Fails(EndsWith("one response line")));
  EXPECT_THAT(state_.Lock()->script, HasSubstr("State(1000000000000000000000.000000)"));
}

TEST_F(Replies, AboutProgramsAreChecked) {
  EXPECT_THAT(After("OK\nOK").ExecProgram({}),
              Fails("Executing program: Expected exactly one response line"));
  EXPECT_THAT(After("OK").ReadExecTime({}), Fails(EndsWith("Unexpected end of response")));
  // In turn a month of one digit, a day that 2023 does not have, an hour past 23, a trailing blank
  // and a year that is refused although the calendar has it.
  for (const std::string time : {"2024-1-01 00:00:00", "2023-02-29 00:00:00", "2024-01-01 24:00:00",
                                 "2024-01-01 00:00:00 ", "9999-01-01 00:00:00"}) {
    EXPECT_THAT(After("OK\n" + time).ReadExecTime({}),
                Fails("Reading last executing time: Invalid timestamp: " + time));
  }
  // The reply is in local time. In July that is two hours ahead of UTC, so 02:00:01 is one second
  // past midnight there.
  EXPECT_THAT(
      After("OK\n2024-07-01 02:00:01").ReadExecTime({}),
      Holds(std::chrono::sys_days(std::chrono::year(2024) / 7 / 1) + std::chrono::seconds(1)));
}

TEST_F(Replies, ThatFailAnExplorationLeaveThePreviousSnapshot) {
  // The channel names the rooms 99 and 10. No room 99 is listed, so that ID has to be passed over.
  state_.Lock()->replies = {{"ID_ROOMS", "OK\n10\tHall\t"},
                            {"ID_FUNCTIONS", "OK"},
                            {"ID_DEVICES", "OK\n1\tLamp\tA"},
                            {"Channels", "OK\n2\tLight\tA:1\n99\t10\n\n"}};
  // With a period of an hour, the explorations seen here are those that Start and Refresh bring
  // about.
  ReGaDOM dom(client_, std::chrono::hours(1), {});
  EXPECT_THAT(*dom.Rooms(), IsEmpty());
  dom.Start();
  ASSERT_TRUE(log_.Await("Exploring ReGa DOM completed"));

  // The new name is read successfully before the channels fail. It would show up below if a
  // half-read model were published.
  state_.Lock()->replies["ID_ROOMS"] = "OK\n10\tRenamed\t";
  state_.Lock()->replies["Channels"] = "Gone";
  dom.Refresh();
  ASSERT_TRUE(
      log_.Await("Retrieving of devices from the CCU failed: Retrieving channels of device 1"));
  EXPECT_THAT(dom.Room("10"), Optional(FieldsAre("10", "Hall", "", ElementsAre("A:1"))));
  EXPECT_EQ(dom.Rooms()->size(), 1);
}

TEST_F(Replies, AreNotPublishedAfterAStopDuringAPause) {
  // The exploration sleeps for an hour after its first reply, so Stop meets it in that pause and
  // has to cut it short.
  ReGaDOM dom(After("OK\n10\tHall\t"), std::chrono::hours(1), std::chrono::hours(1));
  dom.Start();
  ASSERT_TRUE(log_.Await("HM script response"));
  dom.Stop();
  EXPECT_THAT(*dom.Rooms(), IsEmpty());
  // Being stopped is no failure, and must not be logged as one.
  EXPECT_EQ(log_.Count("ERROR"), 0);
}

TEST(Client, EndsACallToASilentCCUWhenCancelled) {
  const testing::LogCapture log;
  const std::string address = testing::PrivateLoopbackAddress();
  // Declared before the peer, whose handler refers to both.
  std::stop_source stop;
  std::promise<void> test_over;
  // Leaves the request unanswered: it cancels the client and then blocks until the test is over.
  // The future is shared, so that several requests could wait for it.
  const testing::HttpPeer silent(
      [&, over = test_over.get_future().share()](http::ResponseWriter&, http::Request&) {
        stop.request_stop();
        over.wait();
      },
      address + ":8181");
  const Client client(stop.get_token(), {.addr = address});

  ReGaDOM dom(client);
  dom.Start();
  // The cancellation comes from the handler's thread, so it has to be waited for.
  EXPECT_TRUE(Eventually([&] { return client.IsCanceled(); }));
  const auto cancelled = conc::Clock::now();
  dom.Stop();
  EXPECT_LT(conc::Clock::now() - cancelled, testing::kPatience);
  EXPECT_EQ(log.Count("ERROR"), 0);
  EXPECT_THAT(client.Execute(""), Fails(EndsWith("Canceled")));
  // Lets the handler go. The peer is destroyed before the promise, so the promise's own end would
  // come too late for it.
  test_over.set_value();
}

}  // namespace
}  // namespace ostrel::ccu::script
