#include "ccu/itf/vdevices/paramset.h"

namespace ostrel::ccu::itf::vdevices {

Parameter& Paramset::Add(ParameterSpec spec) {
  if (home_.IsMaster()) {
    spec.operations &= ~kEvent;
    spec.tab_order = static_cast<int>(parameters_.size());
  }
  return *parameters_.emplace(spec.id, NewParameter(spec, home_)).first->second;
}

Result<Parameter*> Paramset::FindParameter(std::string_view id) const {
  const auto found = parameters_.find(id);
  if (found == parameters_.end()) {
    return Errorf("Unknown parameter: {}", id);
  }
  return found->second.get();
}

}  // namespace ostrel::ccu::itf::vdevices
