// The input is a linked channel's pattern and, behind a line break, a payload. Both go to every
// kind of extractor and matcher.

#include <tuple>

#include "fuzz/support.h"
#include "lib/text/strings.h"
#include "virtdev/payload.h"

namespace ostrel::fuzz {

void Fuzz(std::string_view input) {
  using namespace virtdev;
  const text::CutText parts = text::Cut(input, "\n");
  const std::string_view pattern = parts.before;
  const std::string_view payload = parts.after;

  for (size_t kind = 0; kind < kExtractorKinds.size(); ++kind) {
    const auto group = std::ssize(input) % 3;
    if (const auto extract = NewExtractor(static_cast<ExtractorKind>(kind), pattern, group)) {
      std::ignore = (*extract)(payload);
    }
  }
  for (size_t kind = 0; kind < kMatcherKinds.size(); ++kind) {
    if (const auto matches = NewMatcher(static_cast<MatcherKind>(kind), pattern)) {
      std::ignore = (*matches)(payload);
    }
  }
  Check(MatchTopic(pattern, pattern) && MatchTopic("#", payload));
}

}  // namespace ostrel::fuzz
