#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include <fmt/format.h>

#include "lib/result.h"

// The process-wide log: one level, one writer, named loggers. All of it is thread-safe.
namespace ostrel::logging {

enum class LogLevel : std::int32_t { kOff, kError, kWarning, kInfo, kDebug, kTrace };

// "OFF", "ERROR", "WARNING", "INFO", "DEBUG" or "TRACE".
std::string_view ToString(LogLevel level);

// Accepts any beginning of a level's name, in any case.
Result<LogLevel> ParseLogLevel(std::string_view text);

LogLevel Level();
void SetLevel(LogLevel level);

// Receives whole lines, one at a time. It must not log.
using Writer = std::function<void(std::string_view line)>;

// Returns the previous writer, which at first is WriteToStandardError.
Writer SetWriter(Writer writer);

void WriteToStandardError(std::string_view line);

// Writes lines under a name. A message of a disabled level is not formatted.
class Logger {
 public:
  consteval explicit Logger(std::string_view name) : name_(name) {}

  static bool Enabled(LogLevel level) { return level <= Level(); }
  static bool DebugEnabled() { return Enabled(LogLevel::kDebug); }
  static bool TraceEnabled() { return Enabled(LogLevel::kTrace); }

  template <typename... Args>
  void Error(fmt::format_string<const Args&...> format, const Args&... args) const {
    Log(LogLevel::kError, format, fmt::make_format_args(args...));
  }

  template <typename... Args>
  void Warning(fmt::format_string<const Args&...> format, const Args&... args) const {
    Log(LogLevel::kWarning, format, fmt::make_format_args(args...));
  }

  template <typename... Args>
  void Info(fmt::format_string<const Args&...> format, const Args&... args) const {
    Log(LogLevel::kInfo, format, fmt::make_format_args(args...));
  }

  template <typename... Args>
  void Debug(fmt::format_string<const Args&...> format, const Args&... args) const {
    Log(LogLevel::kDebug, format, fmt::make_format_args(args...));
  }

  template <typename... Args>
  void Trace(fmt::format_string<const Args&...> format, const Args&... args) const {
    Log(LogLevel::kTrace, format, fmt::make_format_args(args...));
  }

 private:
  // Never throws, so that destructors and exception handlers may log.
  void Log(LogLevel level, fmt::string_view format, fmt::format_args args) const noexcept;

  std::string_view name_;
};

}  // namespace ostrel::logging
