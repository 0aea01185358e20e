#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lib/conc/guarded.h"
#include "logging/logging.h"

namespace ostrel::testing {

// Collects the log, at every level, for as long as it lives. Thread-safe.
class LogCapture {
 public:
  LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  ~LogCapture();

  std::vector<std::string> Lines() const { return *lines_.Lock(); }

  // The number of lines that contain `part`.
  int Count(std::string_view part) const;

  // Waits until a line contains `part`.
  [[nodiscard]] bool Await(std::string_view part) const;

 private:
  mutable conc::Guarded<std::vector<std::string>> lines_;
  logging::LogLevel previous_level_ = logging::Level();
  logging::Writer previous_writer_;
};

}  // namespace ostrel::testing
