#include "lib/any/query.h"
#include "lib/any/value.h"
#include "lib/testing/result.h"

namespace ostrel::any {
namespace {

using testing::Fails;
using testing::Holds;
using testing::Succeeds;

TEST(Value, HasTwoTextForms) {
  const Value value = Map{{"b", List{1, "x y", Value(), true}}, {"a", 1234567.0}};
  EXPECT_EQ(fmt::format("{}", value), "map[a:1.234567e+06 b:[1 x y <nil> true]]");
  EXPECT_EQ(ToSource(value), R"(map["a":1.234567e+06, "b":[1, "x y", <nil>, true]])");
}

TEST(Value, TellsIntegersFromFloatsAndTakesItsOwnParts) {
  EXPECT_NE(Value(1), Value(1.0));
  Value value = List{List{1, 2}, 3};
  value = value.As<List>()->front();
  EXPECT_EQ(value, Value(List{1, 2}));
}

TEST(Query, KeepsTheFirstErrorAndThenReadsZeros) {
  const Value value = Map{{"name", "x"}, {"list", List{1.5, true}}};
  const Query query(value);
  const MapQuery map = query.Map();
  EXPECT_EQ(map.Key("name").String(), "x");
  EXPECT_EQ(map.TryKey("other").String(), "");
  EXPECT_EQ(map.Key("list").Slice().at(0).Float64(), 1.5);
  EXPECT_THAT(query.Err(), Succeeds());

  map.Key("list").Slice().at(1).Float64();
  map.Key("other");
  EXPECT_EQ(map.Key("name").String(), "");
  EXPECT_FALSE(map.Has("name"));
  EXPECT_TRUE(map.Wrap().empty());
  EXPECT_THAT(query.Err(), Fails("not a float64"));
}

TEST(Query, ConvertsToFloat) {
  for (const auto& [value, number] :
       {std::pair<Value, double>{true, 1}, {"42", 42}, {Value(), 0}, {-3, -3}}) {
    EXPECT_THAT(ToFloat64(value), Holds(number));
  }
  const Value word = "x";
  const Query query(word);
  EXPECT_EQ(query.ToFloat64(), 0);
  EXPECT_THAT(query.Err(), Fails(R"(unable to cast "x" of type string to float64)"));
}

}  // namespace
}  // namespace ostrel::any
