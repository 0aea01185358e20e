#pragma once

#include <string_view>

#include "lib/result.h"

// The rule of URLs for hosts, which is stricter than Dial's, as a URL's host also goes into a
// request. Thread-safe.
namespace ostrel::net {

// Whether `host`, without brackets, is one by the rule of URLs: nothing, for this machine, a name
// of letters, digits and "-._" that holds a letter or a digit, an IPv4 address, or an IPv6 address
// with its zone behind a "%".
bool IsURLHost(std::string_view host);

// Whether `host` alone, as a setting names the host to call, can stand before the port in a URL: a
// host by the rule of IsURLHost, an IPv6 address also in brackets. Fails with what is wrong, such
// as a scheme, a port or a path.
Result<> CheckURLHost(std::string_view host);

}  // namespace ostrel::net
