/*
 * Decides which hosts may stand in a URL and says why one is refused. CheckURLHost looks for the
 * telling mistakes first, then relies on IsURLHost, for which a colon means that only an IPv6
 * address will do.
 */
#include "lib/net/url_host.h"

#include <algorithm>

#include "lib/net/socket.h"
#include "lib/text/strings.h"

namespace ostrel::net {
namespace {

// Of a host name, an IPv4 address or an IPv6 address's zone.
bool IsNameCharacter(char c) {
  return text::IsASCIIAlphanumeric(c) || c == '-' || c == '.' || c == '_';
}

bool IsVisibleASCII(char c) { return c > ' ' && c <= '~'; }

}  // namespace

bool IsURLHost(std::string_view host) {
  if (text::Contains(host, ":")) {
    // IsIPv6Address asks only that a zone not be empty, so its characters are checked here: "eth0"
    // in "fe80::1%eth0".
    return IsIPv6Address(host) && std::ranges::all_of(text::Cut(host, "%").after, IsNameCharacter);
  }
  return host.empty() || (std::ranges::all_of(host, IsNameCharacter) &&
                          std::ranges::any_of(host, text::IsASCIIAlphanumeric));
}

Result<> CheckURLHost(std::string_view host) {
  if (text::Contains(host, "://")) {
    return Error("it names a scheme");
  }
  if (text::Contains(host, "/")) {
    return Error("it names a path");
  }
  if (!std::ranges::all_of(host, IsVisibleASCII)) {
    return Error("it holds a blank or a character that no URL holds");
  }
  const bool bracketed = host.starts_with('[') && host.ends_with(']');
  const std::string_view bare = bracketed ? host.substr(1, host.size() - 2) : host;
  // Brackets are for IPv6 addresses only: "[::1]" passes, "[db]" doesn't.
  if (IsURLHost(bare) && (!bracketed || IsIPv6Address(bare))) {
    return {};
  }
  // Tried only once the whole has failed as a host, so the colons of "::1" aren't taken for a
  // port's.
  if (const auto parts = SplitHostPort(host); parts && IsURLHost(parts->host)) {
    return Error("it names a port");
  }
  return Error("it is no host name, IPv4 address or IPv6 address");
}

}  // namespace ostrel::net
