/*
 * Diverts the log into a list that tests can search, and puts the former writer and level back at
 * the end.
 */
#include "lib/testing/log_capture.h"

#include <algorithm>

#include "lib/testing/eventually.h"

namespace ostrel::testing {

// lines_ is declared before previous_writer_, so it exists by the time the new writer can be
// called.
LogCapture::LogCapture()
    : previous_writer_(logging::SetWriter(
          [this](std::string_view line) { lines_.Lock()->emplace_back(line); })) {
  // The member's initializer has already saved the former level.
  logging::SetLevel(logging::LogLevel::kTrace);
}

LogCapture::~LogCapture() {
  logging::SetLevel(previous_level_);
  logging::SetWriter(previous_writer_);
}

int LogCapture::Count(std::string_view part) const {
  return static_cast<int>(std::ranges::count_if(*lines_.Lock(), [&](const std::string& line) {
    return line.find(part) != std::string::npos;
  }));
}

bool LogCapture::Await(std::string_view part) const {
  return Eventually([&] { return Count(part) > 0; });
}

}  // namespace ostrel::testing
