#include "lib/http/site.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "lib/text/number.h"
#include "lib/text/strings.h"

namespace ostrel::http {
namespace {

constexpr std::int64_t kNoDefaultPort = -1;

struct Origin {
  std::string_view scheme;
  std::string_view host;  // An IPv6 address keeps its brackets.
  std::int64_t port = kNoDefaultPort;
};

std::int64_t DefaultPort(std::string_view scheme) {
  if (text::EqualFoldASCII(scheme, "http")) {
    return 80;
  }
  return text::EqualFoldASCII(scheme, "https") ? 443 : kNoDefaultPort;
}

// The scheme and authority of a URL; empty for one without them, such as "null".
std::string_view OriginOf(std::string_view url) {
  const text::CutText scheme = text::Cut(url, "://");
  if (!scheme.found || scheme.before.empty()) {
    return {};
  }
  const size_t end = scheme.after.find_first_of("/?#");
  return url.substr(0, scheme.before.size() + 3 + std::min(end, scheme.after.size()));
}

std::optional<Origin> ParseOrigin(std::string_view url) {
  const text::CutText scheme = text::Cut(OriginOf(url), "://");
  if (!scheme.found) {
    return std::nullopt;
  }
  std::string_view authority = scheme.after;
  authority.remove_prefix(authority.rfind('@') + 1);
  // An unclosed bracket leaves the host empty.
  const size_t host_end =
      authority.starts_with('[') ? authority.find(']') + 1 : authority.find(':');
  const std::string_view host = authority.substr(0, host_end);
  const std::string_view rest = authority.substr(std::min(host_end, authority.size()));
  if (host.empty() || !(rest.empty() || rest.starts_with(':'))) {
    return std::nullopt;
  }
  Origin origin{.scheme = scheme.before, .host = host, .port = DefaultPort(scheme.before)};
  // "http://a:" has the default port, as in a browser.
  if (const std::string_view digits = rest.substr(std::min<size_t>(1, rest.size()));
      !digits.empty()) {
    const auto port = text::ParseInt(digits);
    if (digits.front() < '0' || digits.front() > '9' || !port ||
        !std::in_range<std::uint16_t>(*port)) {
      return std::nullopt;
    }
    origin.port = *port;
  }
  return origin;
}

std::string OwnOrigin(const Request& request) {
  return fmt::format("{}://{}", request.secure ? "https" : "http", request.headers.Get("Host"));
}

}  // namespace

bool FromBrowser(const Request& request) {
  constexpr std::array<std::string_view, 6> kSigns = {
      "Origin",         "Referer",        "Sec-Fetch-Site",
      "Sec-Fetch-Mode", "Sec-Fetch-Dest", "Upgrade-Insecure-Requests"};
  const Headers& headers = request.headers;
  return std::ranges::any_of(kSigns, [&](std::string_view name) { return headers.Has(name); }) ||
         headers.Get("User-Agent").starts_with("Mozilla/");
}

std::string PageOrigin(const Request& request) {
  if (request.headers.Has("Origin")) {
    return std::string(request.headers.Get("Origin"));
  }
  return std::string(OriginOf(request.headers.Get("Referer")));
}

bool ShowsOwnOrTrustedPage(const Request& request, std::span<const std::string> trusted) {
  if (text::EqualFoldASCII(request.headers.Get("Sec-Fetch-Site"), "same-origin")) {
    return true;
  }
  // A redirect from another origin turns Origin into "null" and the site into another one. It keeps
  // the Referer of the page that began the chain, and may leave "none" as for a typed address.
  // A listed origin counts byte for byte, as for the CORS filter, so that an entry means the same
  // to both. Neither "null" nor an empty entry is an origin.
  const std::string_view origin = request.headers.Get("Origin");
  return SameOrigin(origin, OwnOrigin(request)) ||
         (ParseOrigin(origin) && std::ranges::find(trusted, origin) != trusted.end());
}

bool SameOrigin(std::string_view a, std::string_view b) {
  const std::optional<Origin> first = ParseOrigin(a);
  const std::optional<Origin> second = ParseOrigin(b);
  return first && second && text::EqualFoldASCII(first->scheme, second->scheme) &&
         text::EqualFoldASCII(first->host, second->host) && first->port == second->port;
}

}  // namespace ostrel::http
