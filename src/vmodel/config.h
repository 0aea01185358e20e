#pragma once

#include <functional>

#include "kelo/model/capabilities.h"
#include "kelo/model/collection.h"
#include "lib/conc/guarded.h"
#include "rtcfg/store.h"

namespace ostrel::vmodel {

// The variable "config": shows the configuration without clear-text passwords, and lets a client
// change the parts that UpdateConfig knows. Thread-safe.
class Config final : public kelo::model::Object,
                     public kelo::model::PVReader,
                     public kelo::model::PVWriter {
 public:
  // Hears of every successful write, under the store's write lock.
  using ChangeListener = std::function<void(const rtcfg::Config&)>;

  Config(const kelo::model::Collection& collection, rtcfg::Store& store);

  Result<kelo::PV> ReadPV() override;
  Result<> WritePV(const kelo::PV& pv) override;

  // Waits for a call of the previous listener that is under way.
  void SetChangeListener(ChangeListener listener);

 private:
  rtcfg::Store& store_;
  conc::Guarded<ChangeListener> change_listener_;  // Locked after the store.
};

}  // namespace ostrel::vmodel
