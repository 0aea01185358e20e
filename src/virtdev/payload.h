#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "lib/result.h"

// Reading the payloads of other systems. Extractors and matchers are thread-safe.
namespace ostrel::virtdev {

enum class ExtractorKind { kAfter, kBefore, kRegexp, kAll, kTemplate };
enum class MatcherKind { kExact, kContains, kRegexp };

// The names of those kinds, in their order.
inline constexpr auto kExtractorKinds =
    std::to_array<std::string_view>({"AFTER", "BEFORE", "REGEXP", "ALL", "TEMPLATE"});
inline constexpr auto kMatcherKinds =
    std::to_array<std::string_view>({"EXACT", "CONTAINS", "REGEXP"});

// Finds the number in a payload: after or before the text `pattern`, in a group of the regular
// expression `pattern`, as all of the payload, or as the output of the template `pattern`.
using Extractor = std::function<Result<double>(std::string_view payload)>;
Result<Extractor> NewExtractor(ExtractorKind kind, std::string_view pattern, std::int64_t group);

using Matcher = std::function<bool(std::string_view payload)>;
Result<Matcher> NewMatcher(MatcherKind kind, std::string_view pattern);

// Whether an MQTT topic filter takes `topic`, in which wildcards are ordinary characters.
bool MatchTopic(std::string_view filter, std::string_view topic);

}  // namespace ostrel::virtdev
