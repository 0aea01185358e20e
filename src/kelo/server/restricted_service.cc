#include "kelo/server/restricted_service.h"

#include <string>

#include "kelo/error.h"

namespace ostrel::kelo::server {

Result<PV> RestrictedService::ReadPV(std::string_view path) {
  RETURN_IF_ERROR(CheckAccess(path));
  return ForwardingService::ReadPV(path);
}

Result<> RestrictedService::WritePV(std::string_view path, const PV& pv) {
  RETURN_IF_ERROR(CheckAccess(path));
  return ForwardingService::WritePV(path, pv);
}

Result<std::vector<PV>> RestrictedService::ReadHistory(std::string_view path, Time begin, Time end,
                                                       std::int64_t limit) {
  RETURN_IF_ERROR(CheckAccess(path));
  return ForwardingService::ReadHistory(path, begin, end, limit);
}

Result<> RestrictedService::WriteHistory(std::string_view path, const std::vector<PV>& history) {
  RETURN_IF_ERROR(CheckAccess(path));
  return ForwardingService::WriteHistory(path, history);
}

Result<> RestrictedService::CheckAccess(std::string_view path) {
  if (!may_access_) {
    return {};
  }
  // Only the tree knows all spellings: a collection may find its item "1" as "01" too.
  ASSIGN_OR_RETURN(const std::string canonical, CanonicalPath(path));
  if (!may_access_(canonical)) {
    return NewErrorf(kForbidden, "Access denied: {}", canonical);
  }
  return {};
}

}  // namespace ostrel::kelo::server
