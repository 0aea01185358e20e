#include "kelo/server/request_log.h"

#include <string>

#include "kelo/error.h"
#include "kelo/server/log.h"
#include "lib/text/path.h"
#include "lib/text/strings.h"
#include "lib/text/unicode.h"

namespace ostrel::kelo::server {
namespace {

constexpr std::string_view kWithheld = "<withheld>";

bool HasPercentEscape(std::string_view text) {
  for (size_t at = text.find('%'); at != std::string_view::npos; at = text.find('%', at + 1)) {
    if (text::PathUnescape(text.substr(at, 3))) {
      return true;
    }
  }
  return false;
}

// Looks for the word rather than for a key, so that it does not depend on well-formed JSON. An
// escape that is left after decoding once could spell any letter, and counts as a find.
bool MayHoldPassword(std::string_view text) {
  std::string plain = text::ToUpper(text::PathUnescape(text).value_or(std::string(text)));
  std::erase(plain, '\0');  // What stands between the letters in UTF-16.
  return text::Contains(plain, "PASSWORD") || text::Contains(plain, "\\U") ||
         HasPercentEscape(plain);
}

std::string ScreenURL(const http::Request& request) {
  if (MayHoldPassword(request.EscapedPath())) {
    return std::string(kWithheld);
  }
  if (MayHoldPassword(request.RawQuery())) {
    return fmt::format("{}?{}", request.EscapedPath(), kWithheld);
  }
  return request.target;
}

}  // namespace

void RequestLog::Arrived() const {
  if (logging::Logger::DebugEnabled()) {
    kLog.Debug("Request from {}, method {}, URL {}", request_.remote_addr, request_.method,
               ScreenURL(request_));
  }
}

void RequestLog::Received(std::string_view body) {
  body_ = body;
  if (logging::Logger::TraceEnabled() && !body.empty()) {
    kLog.Trace("Request body: {}", Screen(body));
  }
}

void RequestLog::Succeeded(int status, std::string_view body) const {
  if (logging::Logger::TraceEnabled() && !body.empty()) {
    kLog.Trace("Response body: {}", Screen(body));
  }
  kLog.Trace("Response code: {}", status);
}

void RequestLog::Failed(const Error& error) const {
  kLog.Warning("Request from {}: {}; code {}", request_.remote_addr, Screen(error.Message()),
               StatusCode(error));
}

std::string_view RequestLog::Screen(std::string_view text) const {
  const bool withhold =
      MayHoldPassword(request_.target) || MayHoldPassword(body_) || MayHoldPassword(text);
  return withhold ? kWithheld : text;
}

}  // namespace ostrel::kelo::server
