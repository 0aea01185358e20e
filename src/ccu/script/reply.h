#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.h"

// The form that the replies of all scripts share.
namespace ostrel::ccu::script {

// The most bytes that a line of a reply may hold, in UTF-8 and without its line break.
inline constexpr size_t kMaxLineSize = 65'535;

// The lines of a reply as ReGaHss sends it, in UTF-8 and without the trailer. A line longer than
// kMaxLineSize is not kept, but stays empty and is listed.
struct Reply {
  std::vector<std::string> lines;
  std::vector<size_t> overlong;  // Indexes into `lines`, ascending.
};

Reply SplitReply(std::string_view reply);

// The lines behind the first, which must be "OK". An error begins with `activity`.
Result<std::span<const std::string>> AfterOK(std::span<const std::string> lines,
                                             std::string_view activity);

// The pieces between a line's separators, at least one.
std::vector<std::string> SplitFields(std::string_view line, std::string_view separator = "\t");

}  // namespace ostrel::ccu::script
