#pragma once

#include <span>
#include <string>

namespace ostrel::http {

// The Content-Security-Policy under which a browser shows the server's pages only in frames of the
// server's own pages and of those of `origins`. An entry counts only as a browser sends Origin, in
// lower case and without a default port, so that none can widen the policy or add to the header.
// An IPv6 address has no place there.
std::string FrameAncestors(std::span<const std::string> origins);

}  // namespace ostrel::http
