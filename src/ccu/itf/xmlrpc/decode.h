#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "ccu/itf/xmlrpc/value.h"
#include "lib/result.h"

// Reads whole documents. Unknown elements are skipped; exceeding kMaxDepth or kMaxValues is an
// error.
namespace ostrel::ccu::itf::xmlrpc {

// Real documents reach their size limit first. An empty value takes far more memory than XML.
inline constexpr size_t kMaxValues = 500'000;

struct MethodCall {
  std::string method_name;
  Values params;
};

struct MethodResponse {
  Values params;
  Value fault;  // Absent if there is none.
};

Result<MethodCall> DecodeCall(std::string_view document);
Result<MethodResponse> DecodeResponse(std::string_view document);

}  // namespace ostrel::ccu::itf::xmlrpc
