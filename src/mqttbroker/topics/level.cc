/*
 * Splits topics and filters into levels, one a call, refusing misplaced wildcards and a '$' at the
 * start of a level.
 */
#include "mqttbroker/topics/level.h"

#include <algorithm>

namespace ostrel::mqttbroker::topics {
namespace {

bool IsWildcard(char c) { return c == '#' || c == '+'; }

Error Refusal(std::string_view reason) { return Errorf("memtopics/nextTopicLevel: {}", reason); }

}  // namespace

Result<std::string_view> NextTopicLevel(std::string_view& rest) {
  if (rest.starts_with('$')) {
    return Refusal("Cannot publish to $ topics");
  }
  const std::string_view level = rest.substr(0, rest.find('/'));
  // Starts at 1 so that a lone '#' or '+' passes. In "b#" the first check fires at index 1; in
  // "+b" the second does, on the front character.
  for (size_t i = 1; i < level.size(); ++i) {
    if (IsWildcard(level[i])) {
      return Refusal(
          fmt::format("Wildcard character '{}' must occupy entire topic level", level[i]));
    }
    if (IsWildcard(level.front())) {
      return Refusal("Wildcard characters '#' and '+' must occupy entire topic level");
    }
  }
  if (level == kMultiLevelWildcard && level.size() < rest.size()) {
    return Refusal("Multi-level wildcard found in topic and it's not at the last level");
  }
  // Takes the slash too, if there is one: "a/b" leaves "b", and then "b" leaves nothing.
  rest.remove_prefix(std::min(level.size() + 1, rest.size()));
  return level;
}

}  // namespace ostrel::mqttbroker::topics
