#pragma once

#include <span>
#include <string>
#include <string_view>

namespace ostrel::http {

// The Content-Security-Policy under which a browser shows the pages of a port of `scheme` ("http"
// or "https") only in frames of the server's own pages and of those of `origins` with that scheme:
// a browser would let an http: entry admit the https: page of the same host too. An entry counts
// only as a browser sends Origin, in lower case and without a default port, so that none can widen
// the policy or add to the header. An IPv6 address has no place there.
std::string FrameAncestors(std::span<const std::string> origins, std::string_view scheme);

}  // namespace ostrel::http
