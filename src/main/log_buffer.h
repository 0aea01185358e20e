#pragma once

#include <array>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "lib/conc/guarded.h"
#include "lib/result.h"
#include "logging/logging.h"

namespace ostrel::main {

// While it lives it is the log's writer: it passes every line on to standard error or a file, and
// keeps the beginning of the latest ones. Thread-safe.
class LogBuffer {
 public:
  // Time, level, logger name and text.
  using Message = std::array<std::string, 4>;

  LogBuffer();
  LogBuffer(const LogBuffer&) = delete;
  LogBuffer& operator=(const LogBuffer&) = delete;
  ~LogBuffer();

  // From now on appends the lines to a file instead of standard error.
  Result<> WriteToFile(const std::string& path);

  // Newest first.
  std::vector<Message> Messages() const;

 private:
  logging::Writer WriterInFrontOf(logging::Writer next);

  conc::Guarded<std::deque<std::string>> lines_;
  logging::Writer previous_;
};

}  // namespace ostrel::main
