/*
 * Presents one parameter set as an object: its attributes come from the description of its
 * parameters, its process value is a map of their values. A read hands on the map that the client
 * delivers. A write first passes through ValuesToWrite, which matches it against the description
 * from Descr, the same one that ReadAttributes turns into attributes.
 */
#include "vmodel/paramset.h"

#include <utility>

#include "kelo/error.h"
#include "vmodel/attributes.h"
#include "vmodel/log.h"
#include "vmodel/values.h"

namespace ostrel::vmodel {

namespace itf = ccu::itf;

Paramset::Paramset(const kelo::model::Collection& owner, std::string owner_role,
                   std::string address, itf::RegisteredClient& client)
    : Object(owner,
             {.identifier = fmt::format("${}", kID), .collection_role = std::move(owner_role)}),
      address_(std::move(address)),
      client_(client) {}

std::string Paramset::GetTitle() const {
  return fmt::format("{} - {}", GetCollection()->GetTitle(), GetIdentifier());
}

std::string Paramset::GetDescription() const {
  return fmt::format("Parameter set {} of device/channel {}", kID, GetCollection()->GetTitle());
}

kelo::AttrValues Paramset::ReadAttributes() const {
  const SharedDescr descr = Descr();
  kelo::AttrValues attributes;
  for (const auto& [name, parameter] : *descr) {
    attributes[name] = ParameterDescrToAttr(parameter);
  }
  return attributes;
}

Result<kelo::PV> Paramset::ReadPV() {
  ASSIGN_OR_RETURN(any::Map values, client_.GetParamset(address_, kID));
  return kelo::PV{.time = kelo::Now(), .value = std::move(values)};
}

Result<> Paramset::WritePV(const kelo::PV& pv) {
  // A value that fails here is reported as a bad request, and nothing is sent. An error of
  // PutParamset itself is returned unchanged.
  const Result<any::Map> values = ValuesToWrite(pv.value);
  if (!values) {
    return kelo::NewErrorf(kelo::kBadRequest, "Writing parameter set {} of {} failed: {}", kID,
                           address_, values.error());
  }
  return client_.PutParamset(address_, kID, *values);
}

Paramset::SharedDescr Paramset::Descr() const {
  // The lock is held just for copying the pointer, not during the fetch below, so a slow call does
  // not block other threads. Two threads may therefore both fetch at first use; the later store
  // wins, and each result stays valid through its shared pointer.
  if (SharedDescr cached = *cached_descr_.Lock()) {
    return cached;
  }
  auto fetched = client_.GetParamsetDescription(address_, kID);
  if (!fetched) {
    if (!client_.IsCanceled()) {
      kDeviceLog.Error("Retrieving parameter set description failed: {}", fetched.error());
    }
    // The empty description is not cached, so the next call tries again. Until one succeeds, there
    // are no attributes, and a write naming a parameter ends as unknown.
    return std::make_shared<itf::ParamsetDescription>();
  }
  SharedDescr descr = std::make_shared<itf::ParamsetDescription>(std::move(*fetched));
  *cached_descr_.Lock() = descr;
  return descr;
}

Result<any::Map> Paramset::ValuesToWrite(const any::Value& value) const {
  const auto* given = value.As<any::Map>();
  if (given == nullptr) {
    return Error("Invalid type for parameter set (expected JSON object)");
  }
  const SharedDescr descr = Descr();
  // Works on a copy and returns at the first bad entry, so a map is written as a whole or not at
  // all. Parameters left out of the map are not added.
  any::Map values = *given;
  for (auto& [name, entry] : values) {
    const auto parameter = descr->find(name);
    if (parameter == descr->end()) {
      return Errorf("Unknown parameter: {}", name);
    }
    // Must come before CheckType: 3.0 for an INTEGER becomes 3 here and passes, but would be
    // refused as a floating-point number otherwise.
    entry = ConvertNumber(parameter->second.type, entry);
    RETURN_IF_ERROR(CheckType(parameter->second.type, entry));
    RETURN_IF_ERROR(CheckRange(entry));
  }
  return values;
}

}  // namespace ostrel::vmodel
