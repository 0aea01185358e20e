#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "ccu/itf/descriptions.h"
#include "ccu/itf/registered_client.h"
#include "kelo/model/capabilities.h"
#include "kelo/model/collection.h"
#include "lib/conc/guarded.h"

namespace ostrel::vmodel {

// The settings of a device or channel, "$MASTER". Every read and write calls the interface process;
// only the description is kept, from its first use on. Thread-safe.
class Paramset final : public kelo::model::Object,
                       public kelo::model::PVReader,
                       public kelo::model::PVWriter {
 public:
  static constexpr std::string_view kID = "MASTER";

  // `owner_role` is "device" or "channel". The owner keeps `client` alive.
  Paramset(const kelo::model::Collection& owner, std::string owner_role, std::string address,
           ccu::itf::RegisteredClient& client);

  std::string GetTitle() const override;
  std::string GetDescription() const override;
  kelo::AttrValues ReadAttributes() const override;
  Result<kelo::PV> ReadPV() override;
  Result<> WritePV(const kelo::PV& pv) override;

 private:
  using SharedDescr = std::shared_ptr<const ccu::itf::ParamsetDescription>;

  // Empty, but never null, as long as it cannot be fetched.
  SharedDescr Descr() const;

  Result<any::Map> ValuesToWrite(const any::Value& value) const;

  const std::string address_;
  ccu::itf::RegisteredClient& client_;
  mutable conc::Guarded<SharedDescr> cached_descr_;
};

}  // namespace ostrel::vmodel
