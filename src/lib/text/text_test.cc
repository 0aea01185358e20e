/*
 * Checks number, Unicode, path and glob functions through their public interface, mostly with
 * tables of inputs and expected results. Holds and Fails look into a Result, while plain
 * comparisons serve functions that cannot fail. The cases concentrate on limits, malformed input
 * and bytes beyond ASCII.
 */
#include <cmath>
#include <limits>
#include <tuple>

#include "lib/testing/result.h"
#include "lib/text/glob.h"
#include "lib/text/number.h"
#include "lib/text/path.h"
#include "lib/text/unicode.h"

namespace ostrel::text {
namespace {

using ::testing::ElementsAre;
using testing::Fails;
using ::testing::HasSubstr;
using testing::Holds;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(Number, ParsesWholeTextsOnly) {
  EXPECT_THAT(ParseInt("+7"), Holds(7));
  // The smallest integer has no positive counterpart, so it only parses if the sign is read
  // together with the digits. The next case is one above the largest.
  EXPECT_THAT(ParseInt("-9223372036854775808"), Holds(std::numeric_limits<std::int64_t>::min()));
  EXPECT_THAT(ParseInt("9223372036854775808"), Fails(HasSubstr("out of range")));
  for (const char* text : {"", "+", "+-1", " 1", "1 ", "1.0", "0x1"}) {
    EXPECT_THAT(ParseInt(text), Fails(HasSubstr("invalid syntax"))) << text;
  }

  for (const auto& [text, number] : {std::pair{".5", 0.5},
                                     {"+1e3", 1000},
                                     {"5.", 5},
                                     {"-0x1p-2", -0.25},
                                     {"1e-999", 0},
                                     {"-INF", -kInfinity}}) {
    EXPECT_THAT(ParseFloat(text), Holds(number)) << text;
  }
  // NaN differs even from itself, so the value needs isnan instead of Holds.
  EXPECT_TRUE(std::isnan(*ParseFloat("NaN")));
  // strtod alone would take several of these, such as " 1", "0x1", "nan(1)" and "-nan"; the syntax
  // check must stop them first.
  for (const char* text : {"", ".", "--1", " 1", "1e", "1,5", "0x1", "nan(1)", "-nan", "1e999"}) {
    EXPECT_FALSE(ParseFloat(text)) << text;
  }
}

TEST(Number, FormatsTheShortestDigits) {
  // Each row holds the number, its default form and its fixed form. 0.0001 lies on the lower limit
  // of the plain notation, and 1e23 has an exact binary value that differs from the padded digits
  // expected here.
  const std::tuple<double, const char*, const char*> cases[] = {
      {21.5, "21.5", "21.5"},
      {-0.0, "-0", "-0"},
      {100000, "100000", "100000"},
      {1234567, "1.234567e+06", "1234567"},
      {0.0001, "0.0001", "0.0001"},
      {-0.000012, "-1.2e-05", "-0.000012"},
      {1e23, "1e+23", "100000000000000000000000"},
      {kInfinity, "+Inf", "+Inf"}};
  for (const auto& [number, general, fixed] : cases) {
    EXPECT_EQ(FormatFloat(number), general);
    EXPECT_EQ(FormatFixed(number), fixed);
  }
}

TEST(Number, TruncatesOnlyWhatFits) {
  EXPECT_EQ(TruncateToInt(-1.7), -1);
  // -2^63 is the last value that fits on its side, and 2^63 the first that does not on the other.
  EXPECT_EQ(TruncateToInt(-0x1p63), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(TruncateToInt(0x1p63), std::nullopt);
  EXPECT_EQ(TruncateToInt(std::nan("")), std::nullopt);
}

TEST(Unicode, KnowsCaseAndSpaceBeyondASCII) {
  EXPECT_EQ(ToUpper("Küche ß"), "KÜCHE ß");
  // The long s has two bytes and "S" has one, so a comparison by bytes or by length would fail.
  EXPECT_TRUE(EqualFold("KÜCHE ſ", "küche S"));
  EXPECT_FALSE(EqualFold("a", "ab"));
  EXPECT_EQ(TrimSpace("\u00A0 a b\n"), "a b");
  EXPECT_THAT(Fields(" a\u2003\tb "), ElementsAre("a", "b"));
}

TEST(Unicode, QuotesAndConverts) {
  // The byte FF is no UTF-8 and appears as a byte, while the soft hyphen is a valid but
  // unprintable character and appears by its code.
  EXPECT_EQ(Quote("ä\"\\\n\x01\xFF\u00AD"), R"("ä\"\\\n\x01\xff\u00ad")");
  EXPECT_THAT(ToLatin1("20°"), Holds("20\xB0"));
  EXPECT_EQ(FromLatin1("20\xB0"), "20°");
  EXPECT_FALSE(ToLatin1("€"));
  // A lone lead byte reads as U+FFFD, which is beyond Latin-1 as well.
  EXPECT_FALSE(ToLatin1("\xC3"));
}

TEST(Path, EscapesAndCleans) {
  EXPECT_EQ(PathEscape("a b/ä$:+"), "a%20b%2F%C3%A4$:+");
  EXPECT_THAT(PathUnescape("a%20b%2f+"), Holds("a b/+"));
  // The message holds the "%" and the two bytes behind it, not the rest of the text.
  EXPECT_THAT(PathUnescape("a%zzz"), Fails(R"(invalid URL escape "%zz")"));
  EXPECT_FALSE(PathUnescape("%4"));
  EXPECT_EQ(CleanPath("/../a//./b/../c/"), "/a/c");
  EXPECT_EQ(CleanPath("a/../../b"), "../b");
  EXPECT_EQ(BaseName("/a/b//"), "b");
  EXPECT_EQ(ParentPath("/a/b//"), "/a");
  EXPECT_EQ(ParentPath("/a"), "/");
}

TEST(Glob, Matches) {
  // Each row holds pattern, name and expected result. In "a*[^x]*" the star must stop after "b" to
  // leave the slash to the class; "a/b/" has two slashes, but its pattern has just one class to
  // take them.
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"*", "", true},          {"a*b*c", "axbxbc", true}, {"a*", "a/b", false},
      {"/*/?", "/ab/ä", true},  {"?", "/", false},         {"[a-cx]", "b", true},
      {"[^a-c]", "b", false},   {"\\*", "*", true},        {"\\*", "a", false},
      {"[\\]]", "]", true},     {"a", "ab", false},        {"*a", "ab", false},
      {"a*[^x]*", "ab/", true}, {"*[^x]*", "a/b/", false}};
  for (const auto& [pattern, name, matches] : cases) {
    EXPECT_THAT(MatchGlob(pattern, name), Holds(matches)) << pattern << " " << name;
  }
  // "x[]" and "x\" could not match "a" anyway, yet must report the syntax error rather than false.
  for (const char* pattern : {"[a", "x[]", "[a-]", "[-a]", "x\\"}) {
    EXPECT_THAT(MatchGlob(pattern, "a"), Fails("syntax error in pattern")) << pattern;
  }
}

}  // namespace
}  // namespace ostrel::text
