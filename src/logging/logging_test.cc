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
  Logger("main").Info("a\n{}\r", 'b');
  Logger("main").Debug("hidden");
  Logger("a-name-of-20-letters").Warning("x");
  SetLevel(LogLevel::kOff);
  Logger("main").Error("hidden");
  EXPECT_THAT(log.Lines(),
              ElementsAre(MatchesRegex("[0-9-]{10} [0-9:]{8}\\|INFO   \\|main {11}\\|a\\\\nb\n"),
                          MatchesRegex(".{19}\\|WARNING\\|a-name-of-20-letters\\|x\n")));
}

TEST(LogLevel, IsParsedFromAnyBeginningOfItsName) {
  EXPECT_THAT(ParseLogLevel("warn"), Holds(LogLevel::kWarning));
  EXPECT_THAT(ParseLogLevel("o"), Holds(LogLevel::kOff));
  EXPECT_THAT(ParseLogLevel("Trace"), Holds(LogLevel::kTrace));
  for (const char* text : {"", "verbose", "errors"}) {
    EXPECT_FALSE(ParseLogLevel(text)) << text;
  }
}

}  // namespace
}  // namespace ostrel::logging
