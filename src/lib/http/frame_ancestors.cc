/*
 * Builds the frame-ancestors policy from a list of origins. FrameAncestors keeps the order of the
 * list and silently drops each entry that IsPlainOrigin refuses or that has another scheme, so at
 * least 'self' remains.
 */
#include "lib/http/frame_ancestors.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "lib/text/number.h"
#include "lib/text/strings.h"

namespace ostrel::http {
namespace {

constexpr size_t kMaxPortDigits = 5;
constexpr std::int64_t kMaxPort = 65535;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHostNameChar(char c) { return (c >= 'a' && c <= 'z') || IsDigit(c) || c == '-'; }

// A port as a browser writes it: no sign, no leading zero, and never the scheme's default.
bool IsPlainPort(std::string_view digits, std::string_view scheme) {
  if (digits.empty() || digits.size() > kMaxPortDigits || digits.front() == '0' ||
      !std::ranges::all_of(digits, IsDigit)) {
    return false;
  }
  // At most five digits get here, so the number is at most 99999 and needs only the range check.
  const std::int64_t port = text::ParseInt(digits).value_or(0);
  // Only the scheme's own default is refused: 443 passes for "http" and 80 for "https".
  return port <= kMaxPort && port != (scheme == "http" ? 80 : 443);
}

bool IsPlainOrigin(std::string_view origin) {
  const text::CutText scheme = text::Cut(origin, "://");
  if (scheme.before != "http" && scheme.before != "https") {
    return false;
  }
  const text::CutText host = text::Cut(scheme.after, ":");
  // Splitting shows empty labels, as in "a..b" or "a.". The allowed characters leave no room for a
  // space, semicolon, slash, "@" or bracket.
  return std::ranges::all_of(text::Split(host.before, "."),
                             [](std::string_view label) {
                               return !label.empty() && std::ranges::all_of(label, IsHostNameChar);
                             }) &&
         (!host.found || IsPlainPort(host.after, scheme.before));
}

}  // namespace

std::string FrameAncestors(std::span<const std::string> origins, std::string_view scheme) {
  std::string policy = "frame-ancestors 'self'";
  for (const std::string& origin : origins) {
    if (IsPlainOrigin(origin) && text::Cut(origin, "://").before == scheme) {
      policy.append(" ").append(origin);
    }
  }
  return policy;
}

}  // namespace ostrel::http
