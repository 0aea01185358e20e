#pragma once

#include <string>
#include <string_view>

#include "lib/result.h"

// Slash-separated paths and the percent escapes of URLs.
namespace ostrel::text {

// Escapes one path segment: every byte but ASCII letters, digits and -_.~$&+:=@ becomes %XX.
std::string PathEscape(std::string_view segment);

// Turns every %XX into its byte; fails on any other use of "%".
Result<std::string> PathUnescape(std::string_view text);

// The same for a name or value in a query, where "+" stands for a blank.
std::string QueryEscape(std::string_view text);
Result<std::string> QueryUnescape(std::string_view text);

// The shortest equivalent path: without empty and "." elements, with ".." resolved (never above
// "/"), and without a trailing slash. The empty path gives ".".
std::string CleanPath(std::string_view path);

// The last element, ignoring trailing slashes: "/a/b/" gives "b", "/" gives "/".
std::string_view BaseName(std::string_view path);

// The cleaned path without the element that BaseName gives: "/a/b/" gives "/a", "/a" gives "/".
std::string ParentPath(std::string_view path);

}  // namespace ostrel::text
