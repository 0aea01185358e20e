#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kelo/forwarding_service.h"
#include "kelo/pv.h"
#include "kelo/service.h"
#include "lib/result.h"

namespace ostrel::kelo {

// The memory that the values read in one exchange may take. A short request can ask for the same
// large value any number of times.
inline constexpr size_t kMaxReadsFootprint = size_t{32} << 20;

struct WritePVParam {
  std::string path;
  PV pv;
};

struct ExgDataParams {
  std::vector<WritePVParam> writes;
  std::vector<std::string> read_paths;
};

using ReadPVResult = Result<PV>;

// One entry for each entry of the parameters.
struct ExgDataResults {
  std::vector<Result<>> writes;
  std::vector<ReadPVResult> reads;
};

struct QueryResult {
  std::string path;
  Properties properties;
};

// Takes the results one by one: those of a whole tree would take many times the memory of their
// text.
using QuerySink = std::function<Result<>(QueryResult)>;

// The protocol's operations that span several objects. Implementations are thread-safe.
class MetaService {
 public:
  virtual ~MetaService() = default;

  // Does all writes, then all reads. An entry that fails does not stop the others, except that all
  // reads from the one that exceeds kMaxReadsFootprint on fail with kBadRequest.
  virtual ExgDataResults ExgData(const ExgDataParams& params) = 0;

  // Finds the objects whose paths match, pattern by pattern and depth first. A pattern has one
  // escaped shell-style pattern for each segment. The first error ends the query, also one of
  // `found`.
  virtual Result<> Query(const std::vector<std::string>& patterns, const QuerySink& found) = 0;
};

// Adds the meta services to a service, and the links to them to its root.
class BasicMetaService final : public ForwardingService, public MetaService {
 public:
  explicit BasicMetaService(Service& service) : ForwardingService(service) {}

  Result<Properties> ReadProperties(std::string_view path) override;
  ExgDataResults ExgData(const ExgDataParams& params) override;
  Result<> Query(const std::vector<std::string>& patterns, const QuerySink& found) override;
};

}  // namespace ostrel::kelo
