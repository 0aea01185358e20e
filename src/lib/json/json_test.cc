/*
 * Checks the JSON package from outside, by the exact text it writes, the values it reads and the
 * wording of its errors. Many inputs sit on a boundary, such as the ends of the 64-bit ranges, the
 * nesting limit or the sign of zero. The Node tests keep the Literal in a named variable, since a
 * node points into it.
 */
#include <cmath>

#include "lib/json/decode.h"
#include "lib/json/encode.h"
#include "lib/json/node.h"
#include "lib/testing/result.h"

namespace ostrel::json {
namespace {

using namespace std::string_view_literals;
using any::List;
using any::Map;
using any::Record;
using any::Value;
using testing::Fails;
using ::testing::HasSubstr;
using testing::Holds;
using ::testing::Not;
using testing::Succeeds;

TEST(Encode, WritesTheFixedForms) {
  const std::pair<Value, const char*> cases[] = {
      {List{21.0, 0.000001, 1e-7, 1e20, 1e21, -0.0, 1.5e-10},
       "[21,0.000001,1e-7,100000000000000000000,1e+21,-0,1.5e-10]"},
      {List{Value(), true, -1, UINT64_MAX}, "[null,true,-1,18446744073709551615]"},
      {"<a&\"ä\">\\\n\x01\xC3", R"("\u003ca\u0026\"ä\"\u003e\\\n\u0001\ufffd")"},
      {Record{{"z", Map{{"b", 1}, {"a", 2}}}, {"y", List{}}}, R"({"z":{"a":2,"b":1},"y":[]})"}};
  for (const auto& [value, text] : cases) {
    EXPECT_THAT(Encode(value), Holds(text));
  }
  EXPECT_THAT(Encode(Map{{"a", List{1, Map{}}}}, Layout::kIndented),
              Holds("{\n  \"a\": [\n    1,\n    {}\n  ]\n}"));
  EXPECT_THAT(Encode(List{1, std::nan("")}), Fails("json: unsupported value: NaN"));
}

TEST(Decode, ReadsOneValueWithFloatingPointNumbers) {
  // The second "b" replaces the first.
  EXPECT_THAT(Decode(R"( {"a": [1, -2, 0.1, null], "b": 0, "b": "\u00e4"} )"),
              Holds(Value(Map{{"a", List{1.0, -2.0, 0.1, Value()}}, {"b", "ä"}})));
  // The sv suffix keeps the length of the literal, without which "1\0x" would end at its NUL and
  // be a valid "1".
  for (const auto text : {""sv, "on"sv, "1 2"sv, "[1"sv, "1\0x"sv, "1e999"sv, "\"\xFF\""sv}) {
    EXPECT_FALSE(Decode(text)) << text;
  }
}

TEST(Decode, LimitsTheDepth) {
  EXPECT_THAT(Decode(std::string(kMaxDepth, '[') + std::string(kMaxDepth, ']')), Succeeds());
  // Parsing stops at the first bracket beyond the limit, so the length of the input does not
  // matter.
  EXPECT_THAT(Decode(std::string(1'000'000, '[')), Fails("exceeded max depth"));
}

TEST(Decode, DoesNotQuoteItsInput) {
  // The escape \x is invalid, and the parser's own message would quote the string read so far.
  EXPECT_THAT(Decode(R"({"Password": "secret\x"})"), Fails(Not(HasSubstr("secret"))));
}

TEST(Node, ReadsRecordsWithoutRegardToCase) {
  // 9007199254740993 is 2^53 + 1, which no double holds, so reading it back proves that the
  // integer never passed through one. "TS" comes later than "ts" and wins.
  const auto literal =
      DecodeLiteral(R"({"ts": 1, "TS": 9007199254740993, "v": [1], "x": {"s": 1.0}} rest)");
  ASSERT_THAT(literal, Succeeds());
  EXPECT_TRUE(literal->trailing_content);

  const Node root(*literal);
  EXPECT_EQ(root.Field("ts").Int(), 9007199254740993);
  EXPECT_EQ(root.Field("v").Dynamic(), Value(List{1.0}));
  EXPECT_EQ(root.Field("missing").Field("deeper").String(), "");
  root.AllowOnly({"ts", "v", "x"});
  EXPECT_THAT(root.Err(), Succeeds());
  // 1.0 is a floating-point literal, so Int refuses it although its value is whole.
  root.Field("x").Field("s").Int();
  EXPECT_THAT(root.Err(), Fails("json: x.s is not a 64-bit integer"));

  // A second node made from the literal starts with no error, whereas root keeps the one above.
  const Node strict(*literal);
  strict.AllowOnly({"ts", "v"});
  EXPECT_THAT(strict.Err(), Fails(R"(json: unknown field "x")"));
}

TEST(Node, ReadsADecodedValueAsItsText) {
  const Value decoded =
      Decode(R"({"Ts": 1, "v": {"B": [2.5, -0, 1e300, 9223372036854775807]}, "s": "x"})").value();
  const Literal literal = ToLiteral(decoded);
  EXPECT_EQ(ToDynamic(literal.value), decoded);
  const Node root(literal);
  EXPECT_EQ(root.Field("ts").Int(), 1);
  const Value numbers = root.Field("V").Field("b").Dynamic();
  EXPECT_EQ(numbers, Value(List{2.5, -0.0, 1e300, 9223372036854775807.0}));
  // The comparison above cannot tell -0.0 from 0.0, as the two are equal.
  EXPECT_TRUE(std::signbit(*numbers.As<List>()->at(1).As<double>()));
  EXPECT_THAT(root.Err(), Succeeds());

  // Which of the two came last is lost.
  const Literal twice = ToLiteral(Decode(R"({"a": {"ts": 1, "TS": 2}, "b": null})").value());
  const Node both(twice);
  // "b" is null but present. Looking for "c" finds nothing and leaves no error.
  EXPECT_TRUE(both.Has("B") && !both.Has("c"));
  EXPECT_THAT(both.Err(), Succeeds());
  // The error arises when the doubled key is looked up, not when the node is made. "TS" is named
  // first because capitals sort before small letters.
  EXPECT_TRUE(both.Field("A").Has("ts"));
  EXPECT_THAT(both.Err(), Fails(R"(json: A.ts is given twice, as "TS" and "ts")"));
}

TEST(Node, TakesIntegerLiteralsOnly) {
  // The last column says whether Int takes the literal. "-0" is an integer, but "-0.0" and "0e0"
  // are floating-point, and 9223372036854775808 is one above the signed range.
  const std::tuple<const char*, std::int64_t, bool> cases[] = {
      {"-0", 0, true},   {"-9223372036854775808", INT64_MIN, true}, {"-0.0", 0, false},
      {"0e0", 0, false}, {"9223372036854775808", 0, false},         {"\"1\"", 0, false}};
  for (const auto& [text, number, taken] : cases) {
    const auto literal = DecodeLiteral(text);
    ASSERT_THAT(literal, Succeeds());
    const Node node(*literal);
    EXPECT_EQ(node.Int(), number) << text;
    EXPECT_EQ(node.Err().has_value(), taken) << text;
  }
  // As a value, -0 stays a negative zero.
  const auto minus_zero = DecodeLiteral("-0");
  ASSERT_THAT(minus_zero, Succeeds());
  for (const Value& value : {Node(*minus_zero).Dynamic(), Decode("-0").value()}) {
    EXPECT_TRUE(value.Is<double>() && std::signbit(*value.As<double>()));
  }
}

}  // namespace
}  // namespace ostrel::json
