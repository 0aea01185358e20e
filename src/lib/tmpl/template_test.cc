/*
 * Renders small templates from source to text and compares the output, or the error, with what is
 * expected. Most tests hand a table of cases to ExpectOutputs or ExpectErrors, which go through
 * Render: it parses with the shared function table and executes against the value that Data
 * builds. The others bring their own data, call Template::Parse directly or run on threads of
 * their own.
 */
#include "lib/tmpl/template.h"

#include <pthread.h>

#include <limits>
#include <thread>

#include "lib/json/decode.h"
#include "lib/testing/result.h"
#include "lib/text/unicode.h"
#include "lib/tmpl/limits.h"

namespace ostrel::tmpl {
namespace {

using testing::Fails;
using ::testing::HasSubstr;
using testing::Holds;

using Cases = std::initializer_list<std::pair<std::string, std::string>>;

// `fail` returns an error whenever it is called, so a case that names it and still renders shows
// that the argument was not evaluated. `pair` lets the tests on limits grow a value round by
// round.
const Functions kFunctions = {
    {"toUpper", text::ToUpper},
    {"parseJSON", json::Decode},
    {"pair",
     [](const any::Value& a, const any::Value& b) {
       return any::List{a, b};
     }},
    {"fail", []() -> Result<double> { return Error("failed"); }},
};

// Numbers from JSON are doubles, so `.one` is a float64 while the constant 1 in a template is an
// int. The case `eq .one 1` fails for that reason.
any::Value Data() {
  any::Value data = *json::Decode(R"({"n": 21.5, "one": 1, "s": "häuser", "null": null, "none": [],
                                      "list": [1, "b", null], "map": {"z": 1, "a": {"b": true}}})");
  // JSON cannot write a record, an infinity or NaN, and a double could not hold the largest 64-bit
  // unsigned number exactly, so these are put in by hand.
  data.As<any::Map>()->insert({{"record", any::Record{{"Name", "x"}}},
                               {"huge", std::numeric_limits<std::uint64_t>::max()},
                               {"inf", std::numeric_limits<double>::infinity()},
                               {"nan", std::numeric_limits<double>::quiet_NaN()}});
  return data;
}

// Errors of parsing and of execution come out through the same result, so ExpectErrors covers
// both. The default argument is built anew for each call, so cases share no data. The name "t"
// turns up in messages, and a source can call itself by it.
Result<std::string> Render(std::string_view source, const any::Value& data = Data()) {
  ASSIGN_OR_RETURN(const Template parsed, Template::Parse("t", source, kFunctions));
  return parsed.Execute(data);
}

void ExpectOutputs(Cases cases) {
  for (const auto& [source, output] : cases) {
    EXPECT_THAT(Render(source), Holds(output)) << source;
  }
}

void ExpectErrors(Cases cases) {
  for (const auto& [source, error] : cases) {
    EXPECT_THAT(Render(source), Fails(HasSubstr(error))) << source.substr(0, 200);
  }
}

std::string Repeat(std::string_view text, size_t count) {
  std::string out;
  while (count-- > 0) {
    out += text;
  }
  return out;
}

// Runs `work` with the stack that the service's threads have.
void OnSmallStack(std::function<void()> work) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, size_t{1} << 20);
  // A lambda without captures converts to the plain function pointer that pthread_create takes.
  // `work` travels through the void pointer and stays alive because the thread is joined before
  // this function returns.
  const auto run = [](void* function) -> void* {
    (*static_cast<std::function<void()>*>(function))();
    return nullptr;
  };
  pthread_t thread{};
  ASSERT_EQ(pthread_create(&thread, &attributes, run, &work), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

// A minus sign trims white space only if a blank parts it from the content: `{{- 1 -}}` eats the
// space on both sides, while `{{-1}}` is a number. The constant 1e6 is a double and prints as
// 1e+06, while 1000000 is an integer and keeps its digits.
TEST(Template, ReadsTextsAndConstants) {
  ExpectOutputs({
      {"", ""},
      {"a } { }} b", "a } { }} b"},
      {"a \n{{- 1 -}}\t b {{-1}} {{ 2\n}}", "a1b -1 2"},
      {"a {{/* }} \n */}} b {{- /* c */ -}} c", "a  bc"},
      {R"({{"}}\t\"\\\x41\101\u00e4\U0001F600\xff"}})", "}}\t\"\\AAä😀\xff"},
      {"{{`a\\n\r\n\"`}}", "a\\n\n\""},
      {R"({{'a'}} {{'\n'}} {{'\''}} {{'ä'}} {{'\xff'}})", "97 10 39 228 255"},
      {"{{0x1E}} {{-0b11}} {{0o17}} {{017}} {{+1_000}} {{0}}", "30 -3 15 15 1000 0"},
      {"{{1.0}} {{.5}} {{1e6}} {{1000000}} {{1E-5}} {{0x1p-2}} {{09.}}",
       "1 0.5 1e+06 1000000 1e-05 0.25 9"},
      {"{{-9223372036854775808}} {{true}} {{print nil}}", "-9223372036854775808 true <nil>"},
  });
}

// A key that a map lacks gives no value instead of an error, and so does a field of that missing
// value. A piped value becomes the last argument: `"a" | print "b"` gives "ba". Inside a block
// `:=` makes a new variable that ends with the block, while `=` changes the outer one.
TEST(Template, EvaluatesFieldsVariablesAndPipelines) {
  ExpectOutputs({
      {"{{.n}} {{.map.a.b}} {{(.map).a}} {{$.list}} {{.record.Name}}",
       "21.5 true map[b:true] [1 b <nil>] x"},
      {"{{.gone}} {{.gone.deeper}} {{.null}} {{(.null).x}}",
       "<no value> <no value> <no value> <no value>"},
      {R"({{(parseJSON "{\"v\": [3]}").v}} {{"a" | print "b" | toUpper}})", "[3] BA"},
      {"{{print .map .n}}", "map[a:map[b:true] z:1] 21.5"},
      {"{{$x := 1}}{{if true}}{{$x := print $x 2}}{{$x}}{{end}},{{$x}}", "1 2,1"},
      {"{{$x := 1}}{{with 2}}{{$x = .}}{{end}}{{$x}}", "2"},
      {"{{$x := 1}}{{if false}}{{$x := 2}}{{else}}{{$x}}{{end}}", "1"},
      {R"({{$a := (parseJSON "{\"a\": \"kept\"}").a}}{{$m := 0}}{{$a}})", "kept"},
  });
}

// The inner of the nested ranges prints 0, skips 1, prints 2 and stops at 3, so each outer round
// gives "02;". The template "r" calls itself on the rest of its text before it prints the first
// character, which turns "abc" into "cba". An empty definition does not replace one with content,
// so "b" renders as x.
TEST(Template, FollowsControlActions) {
  ExpectOutputs({
      {R"({{range parseJSON `[0, "", [], {}, null, false, "0", [0], -1]`}})"
       "{{if .}}y{{else}}n{{end}}{{end}}",
       "nnnnnnyyy"},
      {"{{if 0}}a{{else if $x := .gone}}b{{else if 1}}c{{$x}}{{else}}d{{end}}", "c<no value>"},
      {"{{if 0}}" + Repeat("{{else if 0}}", 500) + "{{else}}z{{end}}", "z"},
      {"{{with .map.a}}{{.b}}{{$.one}}{{end}}{{with 0}}a{{else}}{{.n}}{{end}}", "true121.5"},
      {"{{range $i, $e := .list}}{{$i}}={{$e}};{{end}}", "0=1;1=b;2=<no value>;"},
      {"{{range $k, $v := .map}}{{$k}}{{end}}{{range $v := .map.a}}{{$v}}{{end}}", "aztrue"},
      {"{{range .none}}a{{else}}b{{end}}{{range .gone}}a{{else}}c{{end}}", "bc"},
      {"{{$e := 0}}{{range $e = .map}}{{end}}{{$e}}", "1"},
      {"{{range 2}}{{range 9}}{{if eq . 1}}{{continue}}{{else if eq . 3}}{{break}}{{end}}{{.}}"
       "{{end}};{{end}}",
       "02;02;"},
      {R"({{template "a" .n}}{{template "a"}}{{define "a"}}[{{$}}]{{end}})", "[21.5][<no value>]"},
      {R"({{block "b" .one}}<{{.}}>{{end}}{{template "b" 2}})", "<1><2>"},
      {R"({{block "b" .}} {{end}}{{define "b"}}x{{end}}{{define "b"}}{{end}})", "x"},
      {R"({{define "r"}}{{if .}}{{template "r" slice . 1}}{{slice . 0 1}}{{end}}{{end}})"
       R"({{template "r" "abc"}})",
       "cba"},
  });
}

// `and` and `or` return the operand that decides and evaluate nothing behind it. Converted to
// unsigned, -1 would equal .huge, so the cases with both catch a comparison of mere bits. Texts
// are measured in bytes: "häuser" has 7, and index 1 gives 195, the first byte of ä.
TEST(Template, HasTheBuiltInFunctions) {
  ExpectOutputs({
      {R"({{and 1 "" fail}},{{and 1 2}},{{or 0 "a" fail}},{{or 0 ""}},{{3 | or 0}},{{3 | and 0}})",
       ",2,a,,3,0"},
      {"{{not .gone}} {{not .list}}", "true false"},
      {R"({{eq 2 1 2 "x"}} {{eq .one 1.0}} {{ne "a" "b"}} {{eq true false}})",
       "true true true false"},
      {"{{eq .gone nil}} {{eq .gone 1}} {{eq .list nil}} {{eq -1 .huge}}",
       "true false false false"},
      {R"({{lt -1 .huge}} {{le 2 2}} {{gt "ä" "z"}} {{ge 1.5 2.5}})", "true true true false"},
      {"{{eq .nan .nan}} {{lt .nan 1.0}} {{gt .nan 1.0}}", "false false true"},
      {"{{len .s}} {{len .list}} {{len .map}}", "7 3 2"},
      {R"({{index .list 1}} {{index . "map" "a" "b"}} {{index .map "q"}} {{index .s 1}})",
       "b true <no value> 195"},
      {"{{slice .s 3}} {{slice .list 1 2}} {{slice .list 0 1 2}} {{slice .list 3}}",
       "user [b] [1] []"},
      {R"({{print 1 2 "a" 3 "b" "c" nil true}}|{{println 1 "a" "b"}})",
       "1 2a3bc<nil> true|1 a b\n"},
      {R"({{html "<a b='\"'>&\x00" .gone}})",
       "&lt;a b=&#39;&#34;&#39;&gt;&amp;\uFFFD&lt;no value&gt;"},
      {R"({{js "'\"\\<=\nä\u2028"}})", R"(\'\"\\\u003C\u003D\u000Aä\u2028)"},
      {R"({{urlquery "a b&ä/~" 1}})", "a+b%26%C3%A4%2F~1"},
  });
}

// Mistakes in a directive are written into the output, and the template still succeeds. An index
// in brackets picks an argument, and counting goes on from there: with 3 2 1.0, `%[2]d %[1]d %d`
// gives 2 3 2, and `%[1]*d` then takes 3 as the width for the 2 that follows.
TEST(Template, FormatsWithPrintf) {
  const Cases cases = {
      {R"("%d|%5d|%-5d|%05d|%+d|% d|%.3d|%6.3d|%-05d|%.0d|" 1 2 3 -4 5 6 7 -8 9 0)",
       "1|    2|3    |-0004|+5| 6|007|  -008|9    ||"},
      {R"("%x %02X %#x %#06x %o %#o %O %08b %x" 255 10 255 255 8 8 8 5 -255)",
       "ff 0A 0xff 0x0000ff 10 010 0o10 00000101 -ff"},
      {R"("%d %d" -9223372036854775808 .huge)", "-9223372036854775808 18446744073709551615"},
      {R"("%c %q %+q %U %#U %c" 228 'a' 228 0x1F600 'a' -1)",
       "ä 'a' '\\u00e4' U+1F600 U+0061 'a' \uFFFD"},
      {R"("%f %.0f %.f %.1f %06.2f %+.1f %-6.1f| %#.0f" 1.5 2.5 3.5 0.25 -1.5 1.0 1.0 1.0)",
       "1.500000 2 4 0.2 -01.50 +1.0 1.0   | 1."},
      {R"("%e %.2E %g %G %.3g %.3g %#g %v %.2v %+v" 1.5 1234.5 1e6 1e-7 1234.0 1.5 1.5 1e5 1.234 1.0)",
       "1.500000e+00 1.23E+03 1e+06 1E-07 1.23e+03 1.5 1.50000 100000 1.2 1"},
      {R"("%x %.0X %b" 3.0 1.9 1.0)", "0x1.8p+01 0X1P+01 4503599627370496p-52"},
      {R"("%f %06.1f % f %+f" .inf .nan .inf .nan)", "+Inf    NaN  Inf +NaN"},
      {R"("%s|%7s|%-3.2s|%03s|%q|%+q|%#q" .s .s .s "a" "a\n" "ä" "a\"")",
       "häuser| häuser|hä |00a|\"a\\n\"|\"\\u00e4\"|`a\"`"},
      {R"("%x|% X|%# x|%.1x" "az" "az" "az" "az")", "617a|61 7A|0x61 0x7a|61"},
      {R"("%t %v %T %T %#v %3v 100%%" true nil 1 1.0 "a" .list)",
       "true <nil> int float64 \"a\" [  1   b <nil>] 100%"},
      {R"("%[2]d %[1]d %d|%[1]*d|%-[2]*[1]d|%.[2]*[3]f" 3 2 1.0)", "2 3 2|  2|3 |1.00"},
      {R"("%d %s %.1f %d %ä" 1.5 1 2 nil true)",
       "%!d(float64=1.5) %!s(int=1) %!f(int=2) %!d(<nil>) %!ä(bool=true)"},
      {R"("%d" .map.a)", "map[%!d(string=b):%!d(bool=true)]"},
      {R"("%d %d %" 1)", "1 %!d(MISSING) %!(NOVERB)"},
      {R"("%d" 1 "a" nil)", "1%!(EXTRA string=a, <nil>)"},
      {R"("%[3]d %[x]d %[d" 1)", "%!d(BADINDEX) %!d(BADINDEX) %!d(BADINDEX)"},
      {R"("%*d %.*d %*d|" 2000000000 1 "a" 2 -2 3)", "%!(BADWIDTH)1 %!(BADPREC)2 3 |"},
      {R"("%99999999999999999999d" 1)", "%!(NOVERB)%!(EXTRA int=1)"},
  };
  for (const auto& [arguments, output] : cases) {
    EXPECT_THAT(Render("{{printf " + arguments + "}}"), Holds(output)) << arguments;
  }
}

// These have to fail in the parser alone, and their messages are not compared. The body of a block
// is a template of its own, so a `break` in it has no range to leave, even if the block stands
// inside one.
TEST(Template, RefusesMalformedSources) {
  const std::vector<std::vector<std::string>> groups = {
      {"{{", "{{1", "{{}}", "{{#}}", "{{/* a", "{{/* a */ }}", "{{ /* a */}}"},
      {"{{\"a}}", "{{\"a\nb\"}}", "{{\"\\", "{{`a}}", "{{''}}", "{{'ab'}}"},
      {R"({{"\q"}})", R"({{"\x4"}})", R"({{"\ud800"}})", R"({{"\400"}})"},
      {"{{08}}", "{{1x}}", "{{1__0}}", "{{-}}", "{{1e999}}", "{{9223372036854775808}}"},
      {"{{(1}}", "{{1)}}", "{{()}}", "{{len(.)}}", "{{\"a\".b}}", "{{..a}}", "{{1 | 2}}", "{{|1}}"},
      {"{{$x}}", "{{$x = 1}}", "{{$a, $b := .}}", "{{if 1}}{{$x := 1}}{{end}}{{$x}}"},
      {"{{if}}{{end}}", "{{if 1}}", "{{end}}", "{{else}}", "{{if 1}}{{end 1}}"},
      {"{{if 1}}{{else}}{{else}}{{end}}", "{{range .}}{{else if 1}}{{end}}"},
      {"{{break}}", "{{range .}}{{else}}{{continue}}{{end}}"},
      {"{{template a}}", R"({{range .}}{{block "b" .}}{{break}}{{end}}{{end}})"},
      {R"({{if 1}}{{define "a"}}{{end}}{{end}})", R"({{$x := 1}}{{define "a"}}{{$x}}{{end}})"},
      {R"({{define "a"}}1{{end}}{{define "a"}}2{{end}})"},
  };
  for (const auto& group : groups) {
    for (const std::string& source : group) {
      EXPECT_FALSE(Template::Parse("t", source)) << source;
    }
  }
  EXPECT_THAT(Render("a\n{{nope}}"), Fails("template: t:2: function \"nope\" not defined"));
}

// A piped value counts as an argument, so `1 | pair 2 3` has 3 where 2 are wanted. `.null.x`
// fails, although `(.null).x` gives no value in an earlier test.
TEST(Template, ReportsWhatCannotBeExecuted) {
  ExpectErrors({
      {"a\n\n{{fail}}", "template: t:3: error calling fail: failed"},
      {"{{toUpper}}", "wrong number of args for toUpper: want 1 got 0"},
      {"{{1 | pair 2 3}}", "wrong number of args for pair: want 2 got 3"},
      {"{{eq 1}}", "want at least 2 got 1"},
      {"{{toUpper .n}}", "expected string, got float64"},
      {"{{printf .gone}}", "expected string, got <nil>"},
      {"{{.s.x}}", "can't evaluate field x in type string"},
      {"{{.null.x}}", "can't evaluate field x in type <nil>"},
      {"{{.record.x}}", "can't evaluate field x in type record"},
      {"{{1 | .n}}", "can't give argument to non-function"},
      {"{{nil}}", "nil is not a command"},
      {"{{eq .one 1}}", "incompatible types for comparison: float64 and int"},
      {"{{eq .list .list}}", "invalid type for comparison: list"},
      {"{{lt false true}}", "invalid type for comparison: bool"},
      {"{{len 1}}", "len of type int"},
      {"{{index .list 3}}", "index out of range: 3"},
      {"{{index .s -1}}", "index out of range: -1"},
      {"{{index .list 1.0}}", "cannot index with type float64"},
      {"{{index .map 1}}", "cannot index map with type int"},
      {"{{slice .s 2 1}}", "invalid slice index: 2 > 1"},
      {"{{slice .list 0 4}}", "index out of range: 4"},
      {"{{range .s}}{{end}}", "range can't iterate over type string"},
      {R"({{template "x"}})", "template \"x\" not defined"},
  });
}

// The message tells which limit ends a template. "f" calls itself twice for each character but one
// less each time, so 40 characters mean some 2^40 calls at a depth of about 40, which the count of
// steps has to stop. `pair $x 1` adds one level of nesting per round.
TEST(Template, BoundsTimeAndMemory) {
  // A text of 900,000 characters is itself allowed. Comparing or slicing it 9999 times adds up to
  // some 9 billion bytes, and that sum has to meet the limit.
  const std::string large = R"({{$x := printf "%900000d" 1}})";
  ExpectErrors({
      {std::string(kMaxSourceSize + 1, 'a'), "source is longer"},
      {"{{range 9223372036854775807}}{{end}}", "steps"},
      {R"({{define "f"}}{{if .}}{{template "f" slice . 1}}{{template "f" slice . 1}}{{end}}{{end}})"
       R"({{template "f" printf "%40d" 1}})",
       "steps"},
      {"{{range 99999}}" + std::string(100, 'a') + "{{end}}", "output is longer"},
      {R"({{$x := "a"}}{{range 99}}{{$x = print $x $x}}{{end}})", "text is longer"},
      {R"({{$x := "\\"}}{{range 99}}{{$x = js $x}}{{end}})", "text is longer"},
      {"{{$x := 1}}{{range 99}}{{$x = pair $x $x}}{{end}}", "handles more"},
      {"{{$x := 1}}{{range 999}}{{$x = pair $x 1}}{{end}}", "value is nested deeper"},
      {large + "{{range 9999}}{{if eq $x $x}}{{end}}{{end}}", "handles more"},
      {large + "{{range 9999}}{{$y := slice $x 1}}{{end}}", "handles more"},
      {R"({{printf "%1000000v" .}})", "text is longer"},
      {"{{printf \"" + Repeat("%.999999[1]f", 999) + "\" 1.0}}", "text is longer"},
  });
}

TEST(Template, HandsLargeValuesOnForFree) {
  // The text is eight times kMaxTextSize, and 5000 rounds pass it on. If that counted by its size,
  // the sum would be 40,000 times kMaxTextSize, yet the template has to succeed. The range writes
  // nothing, so the output is just the last slice.
  const any::Map data = {{"text", std::string(8 * kMaxTextSize, 'a')},
                         {"list", any::List(5000, 1)}};
  EXPECT_THAT(
      Render(R"({{define "d"}}{{with $y := or $.text 1}}{{$n := len $y}}{{end}}{{end}})"
             R"({{range $i, $e := .list}}{{template "d" $}}{{$x := index $.list $i}}{{end}})"
             "{{slice .text 0 2}}",
             data),
      Holds("aa"));
}

// The limits have to stop the recursion before a stack of 1 MiB overflows, which would end the
// test program instead of giving an error.
TEST(Template, NestsToItsLimitsOnASmallStack) {
  OnSmallStack([] {
    ExpectErrors({
        {"{{" + Repeat("(", 30000) + "}}", "source is nested deeper"},
        {Repeat("{{if 1}}", 5000), "source is nested deeper"},
        {Repeat(R"({{block "b" 1}})", 4000), "source is nested deeper"},
    });

    // At the deepest call, the deepest pipeline prints the deepest value.
    any::Value deep;
    for (size_t i = 0; i < kMaxValueDepth; ++i) {
      deep = any::Map{{"k", std::move(deep)}};
    }
    // The calls of `or` and the bracket around printf add up to kMaxNesting. `len` keeps the long
    // text out of the output.
    const std::string print = "{{len " + Repeat("(or ", kMaxNesting - 1) + R"((printf "%s" $))" +
                              Repeat(")", kMaxNesting - 1) + "}}";
    // Render names the source "t", so it calls itself until the limit on depth stops it. The print
    // comes first and so runs before each call.
    EXPECT_THAT(Render(print + R"({{template "t" $}})", deep),
                Fails(HasSubstr("execution is nested deeper")));
    EXPECT_THAT(
        Render(print + Repeat("{{range 1}}", 24) + R"({{template "t" $}})" + Repeat("{{end}}", 24),
               deep),
        Fails(HasSubstr("execution is nested deeper")));
  });
}

TEST(Template, ServesSeveralThreadsAndOutlivesItsInputs) {
  // The source and the function table are temporaries that end with this statement, so the
  // template must hold what it needs by itself.
  const Template parsed = *Template::Parse(
      "t", std::string("{{$x := toUpper .}}{{range 50}}{{$x = or $x}}{{end}}<{{$x}}>"),
      {{"toUpper", text::ToUpper}});
  // Declared after `parsed` and so destroyed before it: the jthreads join there, while the
  // template still exists.
  std::vector<std::jthread> threads;
  for (const char* word : {"a", "b", "c"}) {
    threads.emplace_back([&parsed, word] {
      for (int i = 0; i < 100; ++i) {
        EXPECT_THAT(parsed.Execute(word), Holds("<" + text::ToUpper(word) + ">"));
      }
    });
  }
}

}  // namespace
}  // namespace ostrel::tmpl
