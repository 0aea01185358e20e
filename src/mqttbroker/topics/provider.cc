/*
 * Resolves the name of a topic store through one registry for the process.
 */
#include "mqttbroker/topics/provider.h"

#include <utility>

#include "mqttbroker/registry.h"
#include "mqttbroker/topics/mem_topics.h"

namespace ostrel::mqttbroker::topics {
namespace {

Registry<Provider>& Providers() {
  // Built on the first call, so code that registers a store during static initialization finds it
  // ready.
  static Registry<Provider> registry("topics", {{"mem", std::make_shared<MemTopics>()}});
  return registry;
}

}  // namespace

Result<> Register(std::string_view name, std::shared_ptr<Provider> provider) {
  return Providers().Register(name, std::move(provider));
}

Result<Manager> NewManager(std::string_view name) { return Providers().Find(name); }

}  // namespace ostrel::mqttbroker::topics
