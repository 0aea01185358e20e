#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kelo/meta_service.h"
#include "kelo/pv.h"
#include "kelo/service.h"
#include "lib/result.h"

// The protocol's records as JSON. Each function fails with "Conversion of ... to JSON failed" for a
// value that JSON cannot hold.
namespace ostrel::kelo::encoding {

// {"ts":1500,"v":21.5,"s":0}
Result<std::string> PVToBytes(PV pv);

// {"ts":[...],"v":[...],"s":[...]}
Result<std::string> HistToBytes(std::vector<PV> history);

// {"writeErrors":[null,{"code":404,"message":...}],"readResults":[{"pv":...},{"error":...}]}
Result<std::string> ExgDataResultsToBytes(ExgDataResults results);

// The attributes and, if there are links, "~links". Absolute paths get `url_prefix` in front.
Result<std::string> PropertiesToBytes(Properties properties, std::string_view url_prefix);

// The same with its "~path": one element of the list that answers a query.
Result<std::string> QueryResultToBytes(QueryResult result, std::string_view url_prefix);

// {"message":...}, the body of an error response.
std::string ErrorToBytes(const Error& error);

}  // namespace ostrel::kelo::encoding
