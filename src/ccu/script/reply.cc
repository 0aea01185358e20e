#include "ccu/script/reply.h"

#include "lib/text/strings.h"
#include "lib/text/unicode.h"

namespace ostrel::ccu::script {
namespace {

constexpr size_t kMaxLineSize = 65'535;

// The trailer lists the script's variables, on any number of lines. It escapes their "<", so this
// mark cannot recur inside it, whereas the script may have printed it.
constexpr std::string_view kTrailerMark = "<xml><exec>";

}  // namespace

Result<std::vector<std::string>> SplitReply(std::string_view reply) {
  std::vector<std::string> lines;
  for (std::string_view rest = reply.substr(0, reply.rfind(kTrailerMark)); !rest.empty();) {
    const text::CutText cut = text::Cut(rest, "\n");
    std::string& line = lines.emplace_back(text::FromLatin1(cut.before));
    if (line.size() > kMaxLineSize) {
      return Errorf("line is longer than {} bytes", kMaxLineSize);
    }
    if (line.ends_with('\r')) {
      line.pop_back();
    }
    rest = cut.after;
  }
  return lines;
}

Result<std::span<const std::string>> AfterOK(std::span<const std::string> lines,
                                             std::string_view activity) {
  if (lines.empty()) {
    return Errorf("{}: Expected at least one response line", activity);
  }
  if (lines.front() != "OK") {
    return Errorf("{}: HM script signals error: {}", activity, lines.front());
  }
  return lines.subspan(1);
}

std::vector<std::string> SplitFields(std::string_view line, std::string_view separator) {
  const std::vector<std::string_view> fields = text::Split(line, separator);
  return {fields.begin(), fields.end()};
}

}  // namespace ostrel::ccu::script
