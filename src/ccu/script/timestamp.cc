/*
 * Turns the two printed forms of a time into a Time, or into none if the text or the range does
 * not fit. Both parsers end in FromSeconds, which guards the conversion to Time's own unit against
 * overflow. The local form depends on the time zone of this process, through mktime.
 */
#include "ccu/script/timestamp.h"

#include <algorithm>
#include <ctime>

#include "lib/text/number.h"

namespace ostrel::ccu::script {
namespace {

std::optional<Time> FromSeconds(std::int64_t seconds) {
  constexpr auto kLimit = std::chrono::floor<std::chrono::seconds>(Time::duration::max()).count();
  if (seconds < -kLimit || seconds > kLimit) {
    return std::nullopt;
  }
  return Time(std::chrono::seconds(seconds));
}

// Whether `text` has a digit wherever `form` has a zero, and is the same elsewhere.
bool HasForm(std::string_view text, std::string_view form) {
  // The comparison covers the lengths too, so ParseLocalTime can cut at fixed places afterwards.
  return std::ranges::equal(text, form, [](char c, char wanted) {
    return wanted == '0' ? c >= '0' && c <= '9' : c == wanted;
  });
}

}  // namespace

std::optional<Time> ParseSeconds(std::string_view text) {
  const Result<std::int64_t> seconds = text::ParseInt(text);
  return seconds ? FromSeconds(*seconds) : std::nullopt;
}

std::optional<Time> ParseLocalTime(std::string_view text) {
  if (!HasForm(text, "0000-00-00 00:00:00")) {
    return std::nullopt;
  }
  const auto number = [&](size_t at, size_t digits = 2) {
    return static_cast<int>(*text::ParseInt(text.substr(at, digits)));
  };
  const auto date = std::chrono::year(number(0, 4)) / number(5) / number(8);
  std::tm local{.tm_sec = number(17),
                .tm_min = number(14),
                .tm_hour = number(11),
                .tm_mday = number(8),
                .tm_mon = number(5) - 1,
                .tm_year = number(0, 4) - 1900,
                .tm_wday = -1,  // Stays so if mktime fails.
                .tm_isdst = -1};
  // mktime would accept February 30 and move it into March, so such dates are refused beforehand.
  if (!date.ok() || local.tm_hour > 23 || local.tm_min > 59 || local.tm_sec > 59) {
    return std::nullopt;
  }
  // A result of -1 is also the valid second before the epoch, so failure is told by tm_wday, which
  // success sets to 0 to 6.
  const std::time_t seconds = std::mktime(&local);
  return local.tm_wday >= 0 ? FromSeconds(seconds) : std::nullopt;
}

}  // namespace ostrel::ccu::script
