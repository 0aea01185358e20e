/*
 * Checks the payload readers with tables of patterns and payloads. An extractor case gives either
 * a number or a part of an error text, and errors from creation and from reading are compared in
 * the same way. A matcher case holds one payload that the pattern takes and one that it refuses.
 * The topic cases deal with wildcards and with filters and topics of different lengths.
 */
#include "virtdev/payload.h"

#include <string>
#include <variant>
#include <vector>

#include "lib/testing/result.h"

namespace ostrel::virtdev {
namespace {

using testing::Fails;
using ::testing::HasSubstr;
using testing::Holds;

TEST(Extractor, FindsTheNumberOrTellsWhyNot) {
  using enum ExtractorKind;
  struct Case {
    ExtractorKind kind;
    std::string pattern;
    std::string payload;
    std::variant<double, std::string> outcome;
    // With REGEXP, 0 stands for the whole match, so "v=(\d+)" on "v=7" gives "v=7", which is no
    // number. The other kinds ignore it.
    int group = 0;
  };
  // Some results need working out. Scaling 51 from 0..255 to 100..0 gives 100 - 100 * 51 / 255 =
  // 80. Rounding -22.5 gives -23, so halves go away from zero. In "add . true" the flag counts as
  // 1, so 2 + 1 - 0.5 = 2.5. Splitting by an empty separator goes by characters and not bytes,
  // since index 1 of "ä7x" is "7". The byte B0 alone is not valid UTF-8, and the number before it
  // must still be found.
  for (const Case& test : std::vector<Case>{
           {kAfter, R"("temp")", R"({"hum": 40, "temp": 21.5})", 21.5},
           {kAfter, "t(.)=", "t(x)=1 t(.)=-3.5", -3.5},
           {kAfter, "t=", "t=abc", "Regexp does not match: t=abc"},
           {kBefore, "W", "Power: 12 V, 230.5 W", 230.5},
           {kBefore, "C",
            "21.5\xB0"
            "C",
            21.5},
           {kAll, "", " .5\n", 0.5},
           {kAll, "", "1e3", "Regexp does not match: 1e3"},
           {kRegexp, R"((a)|v=(\S+))", "v=1e3", 1000.0, 2},
           {kRegexp, R"((a)|v=(\S+))", "v=7", "Regexp returned invalid number literal: ", 1},
           {kRegexp, R"(v=(\d+))", "v=7", "Regexp returned invalid number literal: v=7"},
           {kRegexp, R"(v=(\d+))", "v=7", "Invalid group index: 2", 2},
           {kRegexp, R"(v=(\d+))", "v=7", "Invalid group index: -1", -1},
           {kRegexp, "(", "", "Invalid regular expression: ("},
           {kTemplate, " {{ (parseJSON .).value }}\n", R"({"value": 3})", 3.0},
           {kTemplate, "{{ round (mul . 10) }}", "-2.25", -23.0},
           {kTemplate, "{{ sub (add . true) 0.5 }}", "2", 2.5},
           // No channel takes NaN or the infinities.
           {kTemplate, "{{ div . 0 }}", "1", "Template returned invalid number literal '+Inf'"},
           {kTemplate, "{{ . }}", "NaN", "Template returned invalid number literal 'NaN'"},
           {kRegexp, R"(v=(\S+))", "v=-inf", "Regexp returned invalid number literal: -inf", 1},
           {kTemplate, R"({{ index (split . ";") 2 }})", "a;;3.5", 3.5},
           {kTemplate, R"({{ index (split . "") 1 }})", "ä7x", 7.0},
           {kTemplate, "{{ index (fields .) 1 }}", " temp  21.0 C", 21.0},
           {kTemplate, R"({{ if contains (toLower .) "on" }}1{{ end }})", "is ON", 1.0},
           {kTemplate, R"({{ if eq (trimSpace . | toUpper) "ON" }}1{{ end }})", " on ", 1.0},
           {kTemplate, "{{ mapRange 0 255 100 0 . }}", "51", 80.0},
           {kTemplate, "{{ mapRange 0 0 0 1 . }}", "0", "mapRange: invalid minimum/maximum"},
           {kTemplate, "{{ mapRange 0 10 0 1 . }}", "11", "mapRange: value 11 is out of range"},
           {kTemplate, "{{ add . 1 }}", "x", "Template execution failed for payload 'x': "},
           {kTemplate, " {{ . }}", "x", "Template returned invalid number literal ' x'"},
           {kTemplate, "{{", "", "Invalid template '{{': "},
           // What would take too much time or memory.
           {kRegexp, std::string(5000, 'a'), "", "Invalid regular expression"},
           {kRegexp, R"(\pL{100})", "", "Invalid regular expression"},
           {kRegexp, ".{1000}", std::string(100'000, '1'), "Payload of 100000 bytes is too long"},
           {kTemplate, "{{ parseJSON . }}", std::string(100'000, '['), "execution failed"},
           {kAfter, "t=", std::string(1'000'000, 't') + "=4", 4.0},
       }) {
    // Cut to 80 characters, as one of the patterns has 5000.
    SCOPED_TRACE(test.pattern.substr(0, 80));
    const auto extractor = NewExtractor(test.kind, test.pattern, test.group);
    // An extractor that could not be made passes on its error here, so a case need not tell at
    // which step it fails.
    const auto number = extractor ? (*extractor)(test.payload) : extractor.error();
    if (const auto* expected = std::get_if<double>(&test.outcome)) {
      EXPECT_THAT(number, Holds(*expected));
    } else {
      // Only a part has to match, so a case can leave out details, such as what follows "Invalid
      // template '{{': ".
      EXPECT_THAT(number, Fails(HasSubstr(std::get<std::string>(test.outcome))));
    }
  }
}

TEST(Matcher, TellsPayloadsApart) {
  using enum MatcherKind;
  struct Case {
    MatcherKind kind;
    std::string_view pattern;
    std::string_view taken;
    std::string_view refused;
  };
  // EXACT trims nothing, so a line break at the end is refused. In CONTAINS the dot is an ordinary
  // character, so "o." is not found in "on". REGEXP searches anywhere in the payload unless the
  // pattern has anchors, and it heeds case.
  for (const Case& test : std::vector<Case>{{kExact, "ON", "ON", "ON\n"},
                                            {kContains, "o.", "no.1", "on"},
                                            {kRegexp, "^(on|1)$", "1", "10"},
                                            {kRegexp, "o.", "is on now", "ON"}}) {
    const Matcher matches = NewMatcher(test.kind, test.pattern).value();
    EXPECT_TRUE(matches(test.taken)) << test.pattern;
    EXPECT_FALSE(matches(test.refused)) << test.pattern;
  }
  // The empty text is contained in every payload, the empty one included.
  EXPECT_TRUE(NewMatcher(kContains, "").value()(""));
}

TEST(MatchTopic, ComparesLevelByLevel) {
  EXPECT_TRUE(MatchTopic("a/+/c", "a/b/c"));
  // A "#" also takes the level above it.
  EXPECT_TRUE(MatchTopic("a/#", "a"));
  EXPECT_TRUE(MatchTopic("#", "#/b"));
  // A "+" stands for exactly one level, which is absent here.
  EXPECT_FALSE(MatchTopic("a/+", "a"));
  // The slash at the end adds an empty second level, which the filter does not have.
  EXPECT_FALSE(MatchTopic("a", "a/"));
  EXPECT_FALSE(MatchTopic("a/b", "a/+"));
}

}  // namespace
}  // namespace ostrel::virtdev
