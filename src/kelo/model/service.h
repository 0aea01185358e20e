#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kelo/model/collection.h"
#include "kelo/model/object.h"
#include "kelo/service.h"
#include "lib/result.h"

namespace ostrel::kelo::model {

// Serves the protocol from an object tree: resolves the path, then asks the object if it has the
// capability. Thread-safe.
class Service final : public kelo::Service {
 public:
  explicit Service(std::shared_ptr<Root> root) : root_(std::move(root)) {}
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  Result<PV> ReadPV(std::string_view path) override;
  Result<> WritePV(std::string_view path, const PV& pv) override;
  Result<std::vector<PV>> ReadHistory(std::string_view path, Time begin, Time end,
                                      std::int64_t limit) override;
  Result<> WriteHistory(std::string_view path, const std::vector<PV>& history) override;
  Result<Properties> ReadProperties(std::string_view path) override;
  Result<bool> WriteProperties(std::string_view path, const AttrValues& attributes) override;
  Result<> Delete(std::string_view path) override;
  Result<std::string> CanonicalPath(std::string_view path) override;

  // The object at a path. One trailing slash is ignored; "", "." and ".." are identifiers like any
  // other.
  Result<Handle<>> EvalPath(std::string_view path) const;

 private:
  std::shared_ptr<Root> root_;
};

}  // namespace ostrel::kelo::model
