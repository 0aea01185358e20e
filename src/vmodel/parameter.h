#pragma once

#include <cstdint>
#include <string>

#include "ccu/itf/descriptions.h"
#include "kelo/model/capabilities.h"
#include "lib/conc/guarded.h"
#include "vmodel/device.h"

namespace ostrel::vmodel {

// A value of a channel. It keeps what the last event told, and asks ReGaHss once if there was none.
// A write goes to the interface process and shows only through its event. Thread-safe.
class Parameter final : public kelo::model::Object,
                        public kelo::model::PVReader,
                        public kelo::model::PVWriter {
 public:
  Parameter(const Channel& channel, ccu::itf::ParameterDescription description);

  std::string GetTitle() const override;
  kelo::AttrValues ReadAttributes() const override;
  Result<kelo::PV> ReadPV() override;
  Result<> WritePV(const kelo::PV& pv) override;

  // Takes the value of an event.
  void UpdatePV(any::Value value);

 private:
  struct Cache {
    kelo::PV pv;
    std::uint64_t generation = 0;  // In which the value was obtained.

    bool FilledSince(std::uint64_t since) const {
      return !pv.value.IsNull() && generation >= since;
    }
  };

  const Channel& channel_;
  const ccu::itf::ParameterDescription description_;
  conc::Guarded<Cache> cache_;
};

}  // namespace ostrel::vmodel
