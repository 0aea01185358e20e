#pragma once

#include <string_view>

#include "lib/result.h"

namespace ostrel::mqttbroker::topics {

inline constexpr std::string_view kSingleLevelWildcard = "+";
inline constexpr std::string_view kMultiLevelWildcard = "#";

// Takes the first level, which may be empty, and its slash off a topic or filter. Nothing is left
// after a trailing slash, so that adds no level.
Result<std::string_view> NextTopicLevel(std::string_view& rest);

}  // namespace ostrel::mqttbroker::topics
