/*
 * Filters, formats and escapes messages, and hands them as lines to one replaceable writer. The
 * level is an atomic that is read without a lock, while the writer is called and replaced under
 * one mutex. Log does its formatting of the message before it takes that mutex, so a slow argument
 * does not hold up other threads.
 */
#include "logging/logging.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <utility>

#include "lib/text/unicode.h"

namespace ostrel::logging {
namespace {

// Indexed by the value of LogLevel, so both must keep the same order.
constexpr std::array<std::string_view, 6> kLevelNames = {"OFF",  "ERROR", "WARNING",
                                                         "INFO", "DEBUG", "TRACE"};

// Relaxed access will do, as no other data is published through the level.
constinit std::atomic<LogLevel> current_level = LogLevel::kInfo;

struct Output {
  std::mutex mutex;
  Writer writer = WriteToStandardError;
};

Output& TheOutput() {
  // Made at first use, so that even the initialisation of another static object may log.
  static Output output;
  return output;
}

std::string LocalTime() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  std::array<char, 32> text{};
  return {text.data(), std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M:%S", &local)};
}

}  // namespace

std::string_view ToString(LogLevel level) { return kLevelNames.at(static_cast<size_t>(level)); }

Result<LogLevel> ParseLogLevel(std::string_view text) {
  const std::string beginning = text::ToUpper(text);
  for (size_t i = 0; i < kLevelNames.size(); ++i) {
    // The names differ in their first letters, so one letter is enough. Empty text begins every
    // name and would pass for OFF.
    if (!beginning.empty() && kLevelNames[i].starts_with(beginning)) {
      return static_cast<LogLevel>(i);
    }
  }
  return Error(
      "invalid log level identifier (expected: off, error, warning, info, debug or trace)");
}

LogLevel Level() { return current_level.load(std::memory_order_relaxed); }

void SetLevel(LogLevel level) { current_level.store(level, std::memory_order_relaxed); }

Writer SetWriter(Writer writer) {
  Output& output = TheOutput();
  // Waits for a line in progress, so the old writer is no longer running when it is returned.
  const std::scoped_lock lock(output.mutex);
  return std::exchange(output.writer, std::move(writer));
}

void WriteToStandardError(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void Logger::Log(LogLevel level, fmt::string_view format, fmt::format_args args) const noexcept {
  if (!Enabled(level)) {
    return;
  }
  try {
    // Names and values from outside could otherwise move the cursor or rewrite earlier lines.
    const std::string message = text::EscapeControls(fmt::vformat(format, args));
    Output& output = TheOutput();
    const std::scoped_lock lock(output.mutex);
    // The time is taken under the lock, which keeps the lines in the order of their times. A name
    // longer than 15 characters is not cut.
    output.writer(
        fmt::format("{}|{:<7}|{:<15}|{}\n", LocalTime(), ToString(level), name_, message));
  } catch (const std::exception&) {
    // Bypasses the writer and formats nothing, so it needs no memory of its own.
    WriteToStandardError("A log line was lost for lack of memory\n");
  }
}

}  // namespace ostrel::logging
