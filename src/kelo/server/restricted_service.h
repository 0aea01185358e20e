#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "kelo/forwarding_service.h"

namespace ostrel::kelo::server {

// Whether a client may read and write the process value and the history of an object. It is given
// the object's canonical path, which is escaped, however the client spelt it.
using AccessFilter = std::function<bool(std::string_view path)>;

// A service as one client may use it: what the filter refuses fails with kForbidden. An empty
// filter refuses nothing. Refers to the filter, which must outlive it.
class RestrictedService final : public ForwardingService {
 public:
  RestrictedService(Service& service, const AccessFilter& may_access)
      : ForwardingService(service), may_access_(may_access) {}

  Result<PV> ReadPV(std::string_view path) override;
  Result<> WritePV(std::string_view path, const PV& pv) override;
  Result<std::vector<PV>> ReadHistory(std::string_view path, Time begin, Time end,
                                      std::int64_t limit) override;
  Result<> WriteHistory(std::string_view path, const std::vector<PV>& history) override;

 private:
  Result<> CheckAccess(std::string_view path);

  const AccessFilter& may_access_;
};

}  // namespace ostrel::kelo::server
