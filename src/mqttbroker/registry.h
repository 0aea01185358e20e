#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "lib/conc/guarded.h"
#include "lib/result.h"
#include "lib/text/unicode.h"

namespace ostrel::mqttbroker {

// The implementations of one replaceable component, by name. Thread-safe.
template <typename Provider>
class Registry {
 public:
  using Entries = std::map<std::string, std::shared_ptr<Provider>, std::less<>>;

  // `package` begins the text of an error.
  Registry(std::string package, Entries built_in)
      : package_(std::move(package)), entries_(std::move(built_in)) {}

  Result<> Register(std::string_view name, std::shared_ptr<Provider> provider) {
    if (!entries_.Lock()->try_emplace(std::string(name), std::move(provider)).second) {
      return Errorf("{}: Register called twice for provider {}", package_, name);
    }
    return {};
  }

  Result<std::shared_ptr<Provider>> Find(std::string_view name) const {
    const auto entries = entries_.Lock();
    const auto entry = entries->find(name);
    if (entry == entries->end()) {
      return Errorf("session: unknown provider {}", text::Quote(name));
    }
    return entry->second;
  }

 private:
  std::string package_;
  conc::Guarded<Entries> entries_;
};

}  // namespace ostrel::mqttbroker
