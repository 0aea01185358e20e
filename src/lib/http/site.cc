#include "lib/http/site.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "lib/text/strings.h"

namespace ostrel::http {
namespace {

// The host of an authority ("user@host:port"), without the port. An IPv6 host keeps its brackets.
std::string_view HostOf(std::string_view authority) {
  authority = authority.substr(authority.rfind('@') + 1);
  if (authority.starts_with('[')) {
    return authority.substr(0, authority.find(']') + 1);
  }
  return text::Cut(authority, ":").before;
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

bool NamesOtherHost(std::string_view url, std::string_view host) {
  const std::string_view origin = OriginOf(url);
  const std::string_view named = HostOf(text::Cut(origin, "://").after);
  return named.empty() || !text::EqualFoldASCII(named, host);
}

}  // namespace

bool FromBrowser(const Request& request) {
  return request.headers.Has("Origin") || request.headers.Has("Sec-Fetch-Site");
}

bool FromOtherSite(const Request& request) {
  const Headers& headers = request.headers;
  if (headers.Has("Sec-Fetch-Site")) {
    return text::EqualFoldASCII(headers.Get("Sec-Fetch-Site"), "cross-site");
  }
  const std::string_view host = HostOf(headers.Get("Host"));
  constexpr std::array<std::string_view, 2> kNames = {"Origin", "Referer"};
  return std::ranges::any_of(kNames, [&](std::string_view name) {
    return headers.Has(name) && NamesOtherHost(headers.Get(name), host);
  });
}

std::string PageOrigin(const Request& request) {
  if (request.headers.Has("Origin")) {
    return std::string(request.headers.Get("Origin"));
  }
  return std::string(OriginOf(request.headers.Get("Referer")));
}

}  // namespace ostrel::http
