/*
 * Keeps methods in a map by name and runs them on request. The system methods are entries of the
 * same map, so a multicall sends its calls back through Dispatch one by one. Dispatch copies what
 * it needs out of the table and unlocks it before the method runs, while ListMethods keeps the
 * read lock until it has copied the names.
 */
#include "ccu/itf/xmlrpc/dispatcher.h"

#include <utility>

#include "ccu/itf/xmlrpc/log.h"
#include "ccu/itf/xmlrpc/query.h"

namespace ostrel::ccu::itf::xmlrpc {
namespace {

// One multicall could otherwise ask for a long list or text many thousand times.
constexpr size_t kMaxResultsFootprint = size_t{16} << 20;

// Roughly the bytes of memory that a value takes.
size_t Footprint(const Value& value) {
  size_t size = sizeof value + value.Text().size();
  for (const Value& element : value.Array()) {
    size += Footprint(element);
  }
  for (const Member& member : value.Struct()) {
    // Footprint already counts the sizeof(Value) that lies within the Member, so it is taken off
    // here.
    size += sizeof(Member) - sizeof(Value) + Footprint(member.value);
  }
  return size;
}

// Needs a query that has failed, as it reads the error without a check.
Error InvalidMulticall(const Query& query) {
  return Errorf("Invalid system.multicall: {}", query.Err().error());
}

}  // namespace

void BasicDispatcher::Handle(std::string_view name, Method method) {
  table_.Lock()->methods[std::string(name)] = std::make_shared<const Method>(std::move(method));
}

void BasicDispatcher::HandleUnknown(UnknownMethod fallback) {
  table_.Lock()->unknown = std::make_shared<const UnknownMethod>(std::move(fallback));
}

void BasicDispatcher::AddSystemMethods() {
  // The lambda keeps a bare pointer to this dispatcher, which must therefore stay in place as long
  // as the entry can run.
  Handle("system.multicall", [this](const Value& args) { return Multicall(args); });
  Handle("system.listMethods", [this](const Value& /*args*/) { return ListMethods(); });
  Handle("system.methodHelp", [](const Value& /*args*/) {
    kServerLog.Debug("Call of method system.methodHelp received");
    return Value();
  });
}

Result<Value> BasicDispatcher::Dispatch(std::string_view name, const Value& args) const {
  auto table = table_.RLock();
  const auto entry = table->methods.find(name);
  // The copied pointer keeps the method alive if Handle replaces the entry after the unlock.
  const auto method = entry != table->methods.end() ? entry->second : nullptr;
  const auto unknown = table->unknown;
  table.unlock();
  if (method) {
    return (*method)(args);
  }
  if (unknown) {
    return (*unknown)(name, args);
  }
  return Errorf("Unknown method: {}", name);
}

// Unlike the usual convention, this ends at the first failure and does not wrap the results.
Result<Value> BasicDispatcher::Multicall(const Value& args) const {
  const Query query(args);
  const std::vector<Query> calls = query.Idx(0).Slice();
  if (!query.Err()) {
    return InvalidMulticall(query);
  }
  kServerLog.Debug("Call of method system.multicall with {} elements received", calls.size());
  Values results;
  size_t footprint = 0;
  for (const Query& call : calls) {
    const std::string_view name = call.Key("methodName").String();
    const Query params = call.Key("params");
    std::ignore = params.Size();  // Insists on an array.
    // The calls share the error of the outer query, so this check covers both name and parameters.
    // It comes before Dispatch, so a malformed call does not run, though those ahead of it have.
    if (!query.Err()) {
      return InvalidMulticall(query);
    }
    auto result = Dispatch(name, params.Unwrap());
    if (!result) {
      return Errorf("Method {} in system.multicall failed: {}", name, result.error());
    }
    footprint += Footprint(*result);
    // Checked once the method has run, so the last result may overshoot the limit before the whole
    // multicall fails.
    if (footprint > kMaxResultsFootprint) {
      return Error("Invalid system.multicall: Results are too large");
    }
    results.push_back(std::move(*result));
  }
  return Value(std::move(results));
}

Value BasicDispatcher::ListMethods() const {
  kServerLog.Debug("Call of method system.listMethods received");
  Values names;
  const auto table = table_.RLock();
  for (const auto& [name, method] : table->methods) {
    names.push_back(NewString(name));
  }
  return Value(std::move(names));
}

}  // namespace ostrel::ccu::itf::xmlrpc
