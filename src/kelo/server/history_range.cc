#include "kelo/server/history_range.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string_view>

#include "kelo/error.h"
#include "kelo/server/log.h"
#include "lib/text/number.h"

namespace ostrel::kelo::server {
namespace {

constexpr std::chrono::hours kDefaultSpan{24};

Result<std::optional<std::int64_t>> IntParameter(const http::Request& request,
                                                 std::string_view name) {
  const auto values = request.QueryValues(name);
  if (values.empty()) {
    return std::nullopt;
  }
  if (values.size() > 1) {
    return NewErrorf(kBadRequest, "Invalid request parameter: {}", name);
  }
  const auto number = text::ParseInt(values.front());
  if (!number) {
    return NewErrorf(kBadRequest, "Invalid request parameter {}: {}", name, number.error());
  }
  return *number;
}

}  // namespace

Result<HistoryRange> ParseHistoryRange(const http::Request& request, std::int64_t max_limit) {
  ASSIGN_OR_RETURN(const auto begin, IntParameter(request, "begin"));
  ASSIGN_OR_RETURN(const auto end, IntParameter(request, "end"));
  if (begin.has_value() != end.has_value()) {
    return NewErrorf(kBadRequest, "Missing request parameter: {}", begin ? "end" : "begin");
  }
  ASSIGN_OR_RETURN(const auto limit, IntParameter(request, "limit"));
  if (limit > max_limit) {
    kLog.Warning("History size limit exceeded: {}", *limit);
  }
  const Time now = Now();
  return HistoryRange{.begin = begin ? FromUnixMillis(*begin) : now - kDefaultSpan,
                      .end = end ? FromUnixMillis(*end) : now,
                      .limit = std::min(limit.value_or(max_limit), max_limit)};
}

}  // namespace ostrel::kelo::server
