#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "ccu/itf/vdevices/parameter.h"

namespace ostrel::ccu::itf::vdevices {

// The MASTER or VALUES set of a device or channel. It is complete before its device enters the
// container, so any thread may look parameters up without a lock.
class Paramset {
 public:
  using ByID = std::map<std::string, std::unique_ptr<Parameter>, std::less<>>;

  explicit Paramset(Home home) : home_(std::move(home)) {}

  // In a MASTER set the parameter loses its event bit, and its position becomes its tab order.
  Parameter& Add(ParameterSpec spec);

  const ByID& Parameters() const { return parameters_; }
  Result<Parameter*> FindParameter(std::string_view id) const;

  // For the logic of a channel, which knows its parameters. A wrong ID or type is a bug, and
  // throws.
  template <typename Typed>
  Typed& Get(std::string_view id) const {
    return dynamic_cast<Typed&>(*FindParameter(id).value());
  }

  // The hook runs under the owner's lock, after every put of the set that succeeded as a whole. It
  // is given the put as it came: each parameter that the put names holds what it took of it.
  using PutHook = std::function<void(const any::Map& put)>;
  void HandlePutParamset(PutHook hook) { on_put_ = std::move(hook); }
  void NotifyPutParamset(const any::Map& put) const { on_put_(put); }

 private:
  Home home_;
  ByID parameters_;
  PutHook on_put_ = [](const any::Map& /*put*/) {};
};

}  // namespace ostrel::ccu::itf::vdevices
