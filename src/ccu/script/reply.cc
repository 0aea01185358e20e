#include "ccu/script/reply.h"

#include <algorithm>

#include "lib/text/strings.h"
#include "lib/text/unicode.h"

namespace ostrel::ccu::script {
namespace {

// The trailer lists the script's variables, on any number of lines. It escapes their "<", so this
// mark cannot recur inside it, whereas the script may have printed it.
constexpr std::string_view kTrailerMark = "<xml><exec>";

// In UTF-8, every character of ISO-8859-1 beyond ASCII takes two bytes.
size_t SizeInUTF8(std::string_view latin1) {
  const auto wide = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
  return latin1.size() + static_cast<size_t>(std::ranges::count_if(latin1, wide));
}

}  // namespace

Reply SplitReply(std::string_view reply) {
  Reply split;
  for (std::string_view rest = reply.substr(0, reply.rfind(kTrailerMark)); !rest.empty();) {
    const text::CutText cut = text::Cut(rest, "\n");
    std::string_view line = cut.before;
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    // Measured before the conversion, so that an overlong line is never copied.
    if (SizeInUTF8(line) > kMaxLineSize) {
      split.overlong.push_back(split.lines.size());
      line = {};
    }
    split.lines.push_back(text::FromLatin1(line));
    rest = cut.after;
  }
  return split;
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
