/*
 * Hands each call with its arguments unchanged to the wrapped service and returns the result as it
 * came, errors included. A derived class overrides what it changes and calls the base version to
 * reach the wrapped service, as BasicMetaService::ReadProperties does. Calls that the wrapped
 * service makes on itself do not pass through the overrides.
 */
#pragma once

#include "kelo/service.h"

namespace ostrel::kelo {

// Passes every operation on to another service, which must outlive it. A base for services that
// change some of the operations.
class ForwardingService : public Service {
 public:
  Result<PV> ReadPV(std::string_view path) override { return next_.ReadPV(path); }

  Result<> WritePV(std::string_view path, const PV& pv) override { return next_.WritePV(path, pv); }

  Result<std::vector<PV>> ReadHistory(std::string_view path, Time begin, Time end,
                                      std::int64_t limit) override {
    return next_.ReadHistory(path, begin, end, limit);
  }

  Result<> WriteHistory(std::string_view path, const std::vector<PV>& history) override {
    return next_.WriteHistory(path, history);
  }

  Result<Properties> ReadProperties(std::string_view path) override {
    return next_.ReadProperties(path);
  }

  Result<bool> WriteProperties(std::string_view path, const AttrValues& attributes) override {
    return next_.WriteProperties(path, attributes);
  }

  Result<> Delete(std::string_view path) override { return next_.Delete(path); }

  Result<std::string> CanonicalPath(std::string_view path) override {
    return next_.CanonicalPath(path);
  }

 protected:
  explicit ForwardingService(Service& next) : next_(next) {}

 private:
  // Not owned, and as a reference it cannot be pointed at another service later.
  Service& next_;
};

}  // namespace ostrel::kelo
