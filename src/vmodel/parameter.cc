/*
 * Serves a value from a cache that events fill, and falls back to a script when the cache is empty
 * or outdated. Raising the shared generation outdates a cache without touching it, as an entry
 * counts only if its generation is not below the one noted by the reader.
 */
#include "vmodel/parameter.h"

#include <utility>

#include "vmodel/attributes.h"
#include "vmodel/values.h"

namespace ostrel::vmodel {

// The base is initialized first, so it copies the ID before the description is moved.
Parameter::Parameter(const Channel& channel, ccu::itf::ParameterDescription description)
    : Object(channel, {.identifier = description.id, .collection_role = "channel"}),
      channel_(channel),
      description_(std::move(description)) {}

std::string Parameter::GetTitle() const {
  return channel_.Environment().directory.ParameterTitle(channel_.Address(), description_.id);
}

kelo::AttrValues Parameter::ReadAttributes() const {
  return ParameterDescrToAttr(description_, "device", channel_.Address());
}

// If 4 is noted and the generation rises to 5 during the script, the result is stored under 4 and
// the next read asks again.
Result<kelo::PV> Parameter::ReadPV() {
  // Noted first, so that a result which the emptying of the caches overtakes is not trusted again.
  const std::uint64_t generation = channel_.Environment().cache_generation;
  if (const auto cache = cache_.Lock(); cache->FilledSince(generation)) {
    return cache->pv;
  }
  const std::string name =
      fmt::format("{}.{}.{}", channel_.Client().ReGaHssID(), channel_.Address(), description_.id);
  ASSIGN_OR_RETURN(kelo::PV read,
                   ReadByScript(channel_.Environment().script_client, {name, description_.type}));
  // The lock is not held during the script, so events need not wait for it.
  const auto cache = cache_.Lock();
  // An event that has come meanwhile is the newer of the two.
  if (!cache->FilledSince(generation)) {
    *cache = {std::move(read), generation};
  }
  return cache->pv;
}

Result<> Parameter::WritePV(const kelo::PV& pv) {
  // A value that cannot be converted ends the write before anything is sent.
  ASSIGN_OR_RETURN(const any::Value value,
                   ValueToWrite(channel_.Address(), description_, pv.value));
  return channel_.Client().SetValue(channel_.Address(), description_.id, value);
}

void Parameter::UpdatePV(any::Value value) {
  *cache_.Lock() = {{.time = kelo::Now(), .value = std::move(value)},
                    channel_.Environment().cache_generation};
}

}  // namespace ostrel::vmodel
