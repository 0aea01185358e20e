#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "ccu/itf/xmlrpc/value.h"
#include "lib/conc/guarded.h"
#include "lib/result.h"

namespace ostrel::ccu::itf::xmlrpc {

// Both get the parameters of a call as one array, and may run on many threads at once.
using Method = std::function<Result<Value>(const Value& args)>;
using UnknownMethod = std::function<Result<Value>(std::string_view name, const Value& args)>;

// The table of methods behind an XML-RPC or BIN-RPC server. Thread-safe; no lock is held while a
// method runs.
class BasicDispatcher {
 public:
  // Both replace what was registered before.
  void Handle(std::string_view name, Method method);
  void HandleUnknown(UnknownMethod fallback);

  // Registers system.multicall, system.listMethods and system.methodHelp.
  void AddSystemMethods();

  Result<Value> Dispatch(std::string_view name, const Value& args) const;

 private:
  // Entries are shared, so that one can be replaced while it runs.
  struct Table {
    std::map<std::string, std::shared_ptr<const Method>, std::less<>> methods;
    std::shared_ptr<const UnknownMethod> unknown;
  };

  Result<Value> Multicall(const Value& args) const;
  Value ListMethods() const;

  conc::SharedGuarded<Table> table_;
};

}  // namespace ostrel::ccu::itf::xmlrpc
