#pragma once

#include <span>
#include <string>
#include <string_view>

#include "lib/http/message.h"

// What a browser tells of the page for which it sends a request. Other clients tell nothing.
namespace ostrel::http {

// Whether a browser sends the request. Every one adds Origin, Referer, a Sec-Fetch field or
// Upgrade-Insecure-Requests, or begins its User-Agent with "Mozilla/", which no page can change
// without a preflight; curl, scripts and small devices send none of these.
bool FromBrowser(const Request& request);

// The origin that the browser names for that page ("https://host:port"), to be shown: Origin, or
// else that of the Referer; empty if neither is given.
std::string PageOrigin(const Request& request);

// Whether the browser shows that a page of this server's own origin, or of one of `trusted`, made
// the request: by Sec-Fetch-Site "same-origin", or by Origin. The own origin is the scheme of the
// listener that the request reached with its Host, and compared as an origin; a trusted one must be
// the very text that the browser sends.
bool ShowsOwnOrTrustedPage(const Request& request, std::span<const std::string> trusted);

// Whether two origins ("scheme://host:port") are one: schemes and hosts equal in any case, and the
// ports too, where a scheme's default may be written or left out. "null", "*" and other texts that
// name no host are no origin, and equal none.
bool SameOrigin(std::string_view a, std::string_view b);

}  // namespace ostrel::http
