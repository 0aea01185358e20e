#pragma once

#include <cstdint>

#include "kelo/pv.h"
#include "lib/http/message.h"
#include "lib/result.h"

namespace ostrel::kelo::server {

struct HistoryRange {
  Time begin;
  Time end;
  std::int64_t limit = 0;
};

// Reads the query parameters "begin", "end" and "limit". Without them the range is the last 24
// hours and the limit `max_limit`, to which a larger one is cut too.
Result<HistoryRange> ParseHistoryRange(const http::Request& request, std::int64_t max_limit);

}  // namespace ostrel::kelo::server
