/*
 * Checks the layout of log lines, the escaping of what they contain and the parsing of level
 * names. The level is shared by the whole process, so each test that logs sets it first, and a
 * LogCapture collects the lines.
 */
#include "logging/logging.h"

#include "lib/testing/log_capture.h"
#include "lib/testing/result.h"

namespace ostrel::logging {
namespace {

using ::testing::ElementsAre;
using testing::Holds;
using ::testing::MatchesRegex;

TEST(Logger, WritesOneLinePerMessageOfAnEnabledLevel) {
  const testing::LogCapture log;
  SetLevel(LogLevel::kInfo);
  Logger("main").Info("a\n{}", 'b');
  Logger("main").Debug("hidden");
  Logger("a-name-of-20-letters").Warning("x");
  // Even errors are hidden now, as kError is 1 and kOff is 0.
  SetLevel(LogLevel::kOff);
  Logger("main").Error("hidden");
  // "main" is padded with 11 spaces to 15 characters, while the name of 20 keeps its length. The
  // line break within the message comes out as a backslash and an "n".
  EXPECT_THAT(log.Lines(),
              ElementsAre(MatchesRegex("[0-9-]{10} [0-9:]{8}\\|INFO   \\|main {11}\\|a\\\\nb\n"),
                          MatchesRegex(".{19}\\|WARNING\\|a-name-of-20-letters\\|x\n")));
}

// A terminal shows each of them for what it is, and none of them moves the cursor, clears a line or
// sets the window's title.
TEST(Logger, EscapesEveryControlCharacterButTab) {
  const testing::LogCapture log;
  SetLevel(LogLevel::kInfo);
  // The length is given because the text contains a NUL, at which it would otherwise end after 19
  // bytes.
  const std::string controls("\x1b[1A\x1b[2K\r\x1b]0;owned\a\0\x7f\u009b\u0085", 25);
  // A stray continuation byte, a lead byte without its continuation, a sequence cut short and an
  // encoded surrogate.
  const std::string not_utf8 = "\x9b\xc2\xe2\x80 \xed\xa0\x80";
  // The real U+FFFD must stay as it is, distinct from invalid bytes, which are shown in
  // hexadecimal.
  Logger("main").Warning("{}|\t|ä\ufffd|{}\n", controls, not_utf8);
  EXPECT_THAT(log.Lines(), ElementsAre(::testing::EndsWith(
                               R"(|\x1b[1A\x1b[2K\r\x1b]0;owned\a\x00\x7f\u009b\u0085|)"
                               "\t|ä\ufffd|"
                               R"(\x9b\xc2\xe2\x80 \xed\xa0\x80\n)"
                               "\n")));
}

TEST(LogLevel, IsParsedFromAnyBeginningOfItsName) {
  EXPECT_THAT(ParseLogLevel("warn"), Holds(LogLevel::kWarning));
  EXPECT_THAT(ParseLogLevel("o"), Holds(LogLevel::kOff));
  EXPECT_THAT(ParseLogLevel("Trace"), Holds(LogLevel::kTrace));
  // "errors" is longer than the name that it resembles, so it is no beginning of it.
  for (const char* text : {"", "verbose", "errors"}) {
    EXPECT_FALSE(ParseLogLevel(text)) << text;
  }
}

}  // namespace
}  // namespace ostrel::logging
