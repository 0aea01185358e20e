/*
 * Checks the JSON form of the records, where possible by a round trip: a text is decoded, encoded
 * again and compared as a string, which also fixes the order of the keys. Refused input is
 * recognised by its message. Where the decoder fills in the current time, a test takes the time
 * first and expects one that is not earlier.
 */
#include <cmath>

#include "kelo/encoding/decode.h"
#include "kelo/encoding/encode.h"
#include "kelo/error.h"
#include "lib/testing/result.h"

namespace ostrel::kelo::encoding {
namespace {

using any::Map;
using any::Value;
using testing::Fails;
using ::testing::HasSubstr;
using testing::Holds;
using ::testing::StartsWith;
using testing::Succeeds;

TEST(PV, KeepsAnyTimeStampAndState) {
  // The largest and the smallest 64-bit count of milliseconds must come back unchanged, so the
  // conversions to Time and back may not overflow or round.
  for (const std::string bytes :
       {R"({"ts":1500,"v":21.5,"s":100})", R"({"ts":9223372036854775807,"v":[null],"s":-1})",
        R"({"ts":-9223372036854775808,"v":{"a":"b"},"s":0})"}) {
    EXPECT_THAT(PVToBytes(BytesToPV(bytes).value()), Holds(bytes));
  }
  EXPECT_THAT(BytesToPV(R"({"TS":1,"V":1,"S":2})"), Holds(PV{FromUnixMillis(1), 1.0, {2}}));
  // JSON has no NaN, so the encoder has to fail.
  EXPECT_THAT(PVToBytes({.value = std::nan("")}),
              Fails(StartsWith("Conversion of PV to JSON failed: ")));
}

TEST(PV, IsFromNowWithoutATimeStamp) {
  const Time before = Now();
  // A null reads like an object without fields, and the space at the end of the last text is no
  // trailing content.
  for (const char* bytes : {"null", "{}", R"({"ts":0} )"}) {
    const auto pv = BytesToPV(bytes);
    ASSERT_TRUE(pv) << bytes;
    EXPECT_GE(pv->time, before);
    EXPECT_TRUE(pv->value.IsNull());
  }
  EXPECT_GE(BytesToPVLenient("on").time, before);
}

TEST(PV, IsTheValueItselfIfOnlyTheLenientReadingTakesIt) {
  // Nested far beyond the reader's limit on depth, so it must be refused and then kept as plain
  // text.
  const std::string deep(100'000, '[');
  // Each case has the input, a part of the strict error and the lenient value. 9223372036854775808
  // is 2^63, one more than a 64-bit integer holds, but exact as a double. "-0.0" is refused for an
  // integer because of its fraction.
  const std::tuple<std::string, const char*, Value> cases[] = {
      {R"({"v":1,"x":2})", "unknown field \"x\"", Map{{"v", 1.0}, {"x", 2.0}}},
      {R"({"ts":1.5})", "ts is not", Map{{"ts", 1.5}}},
      {R"({"ts":9223372036854775808})", "ts is not", Map{{"ts", 0x1p63}}},
      {R"({"s":-0.0})", "s is not", Map{{"s", -0.0}}},
      {R"({"v":1} x)", "Unexpectet content", R"({"v":1} x)"},
      {"21.5", "not an object", 21.5},
      {"on", "syntax error", "on"},
      {"", "syntax error", ""},
      {deep, "exceeded max depth", deep}};
  for (const auto& [bytes, message, value] : cases) {
    EXPECT_THAT(BytesToPV(bytes), Fails(HasSubstr(message)));
    EXPECT_EQ(BytesToPVLenient(bytes).value, value);
  }
  // The counterpart: what the strict reading takes gives the content of "v", not the whole object.
  EXPECT_EQ(BytesToPVLenient(R"({"v":1})").value, Value(1.0));
}

// As in every integer field, "-0" is the integer 0, while the value keeps its sign.
TEST(Records, TakeMinusZeroForZero) {
  const Time before = Now();
  const auto pv = BytesToPV(R"({"ts":-0,"v":-0,"s":-0})");
  ASSERT_THAT(pv, Succeeds());
  EXPECT_GE(pv->time, before);
  // The sign bit is checked because -0.0 and 0.0 compare equal.
  EXPECT_TRUE(pv->value.Is<double>() && std::signbit(*pv->value.As<double>()));
  EXPECT_EQ(pv->state, State{0});

  // In a history a zero stays the epoch and does not become the current time.
  EXPECT_THAT(BytesToHist(R"({"ts":[-0],"v":[1],"s":[-0]})"),
              Holds(std::vector<PV>{{FromUnixMillis(0), 1.0, {0}}}));
  const auto params = BytesToExgDataParams(R"({"writePVs":[{"path":"/a","pv":{"ts":-0,"s":-0}}]})");
  ASSERT_THAT(params, Succeeds());
  ASSERT_EQ(params->writes.size(), 1);
  EXPECT_EQ(params->writes[0].pv.state, State{0});
}

TEST(History, IsThreeListsOfOneLength) {
  for (const std::string bytes :
       {R"({"ts":[0,5],"v":[true,"a"],"s":[0,200]})", R"({"ts":[],"v":[],"s":[]})"}) {
    EXPECT_THAT(HistToBytes(BytesToHist(bytes).value()), Holds(bytes));
  }
  EXPECT_THAT(BytesToHist(R"({"ts":[1,2],"v":[1,2],"s":[0]})"),
              Fails("History arrays must have same length"));
  // The lengths differ here as well, since "ts" yields no elements, but the wrong type is what
  // gets reported.
  EXPECT_THAT(BytesToHist(R"({"ts":1,"v":[1],"s":[0]})"),
              Fails("Conversion of JSON to history failed: json: ts is not an array"));
}

TEST(ExgData, HasAnEntryForEachResult) {
  EXPECT_THAT(ExgDataResultsToBytes({}), Holds(R"({"writeErrors":[],"readResults":[]})"));
  // An Error without a code of its own counts as 500, and its empty message is left out. The PV
  // has no time set and is printed with a "ts" of 0, as the encoder does not fill in the current
  // time.
  EXPECT_THAT(ExgDataResultsToBytes({.writes = {Result<>(), Error("")},
                                     .reads = {PV{.value = 1}, NewErrorf(kNotFound, "gone")}}),
              Holds(R"({"writeErrors":[null,{"code":500}],"readResults":[)"
                    R"({"pv":{"ts":0,"v":1,"s":0}},{"error":{"code":404,"message":"gone"}}]})"));
}

TEST(Properties, GetThePrefixInFrontOfAbsolutePaths) {
  // One link is relative and has a title, the other is absolute and has none, so the prefix and
  // the omitted title are both covered.
  const Properties linked{.attributes = {{"unit", "V"}},
                          .links = {{"up", "..", "Top"}, {"room", "/room/1", ""}}};
  EXPECT_THAT(QueryResultToBytes({"/a", linked}, "/p"),
              Holds(R"({"unit":"V","~links":[{"rel":"up","href":"..","title":"Top"},)"
                    R"({"rel":"room","href":"/p/room/1"}],"~path":"/p/a"})"));
  EXPECT_THAT(QueryResultToBytes({"/b", {}}, "/p"), Holds(R"({"~path":"/p/b"})"));
}

}  // namespace
}  // namespace ostrel::kelo::encoding
