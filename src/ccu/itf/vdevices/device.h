#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ccu/itf/descriptions.h"
#include "ccu/itf/vdevices/event_publisher.h"
#include "ccu/itf/vdevices/paramset.h"
#include "ccu/itf/vdevices/spec.h"
#include "lib/conc/deferral.h"

// One thread builds a device, with its channels, parameters and hooks, and puts it into the
// container. From then on only values change, under their owner's lock. Whoever uses any part of a
// device holds a std::shared_ptr to it; its own hooks must not, or it would never be freed.
namespace ostrel::ccu::itf::vdevices {

// The lock on the values of a device or channel.
//
// Events and commands are published under it, which keeps them in the order of the changes. But a
// subscriber within the service may want this or another channel's lock, be it on the same thread
// or by way of a call to the CCU. So the lock defers such subscribers until it has been released,
// and no thread ever holds two.
class [[nodiscard]] ValueLock {
 public:
  explicit ValueLock(std::mutex& mutex) : lock_(mutex) {}

 private:
  conc::Deferral deferral_;  // First, so that it ends after the lock.
  std::lock_guard<std::mutex> lock_;
};

// What devices and channels have in common.
class Owner {
 public:
  ValueLock Lock() const { return ValueLock(mutex_); }

  const DeviceDescription& Description() const { return description_; }
  const std::string& Address() const { return description_.address; }
  Paramset& MasterParamset() { return master_; }

 protected:
  explicit Owner(DeviceDescription description)
      : description_(std::move(description)), master_({.address = Address()}) {}
  ~Owner() = default;

  void AddChild(const std::string& address) { description_.children.push_back(address); }

 private:
  mutable std::mutex mutex_;
  DeviceDescription description_;
  Paramset master_;
};

class Channel final : public Owner {
 public:
  Channel(const ChannelSpec& spec, const DeviceDescription& device, EventPublisher& publisher);

  const Paramset& ValueParamset() const { return values_; }

  // The hook runs without the channel's lock, and must not take it: whoever removes a device may
  // hold the lock of the configuration, for which a put of the MASTER set waits under this one.
  void OnDispose(std::function<void()> hook) { on_dispose_ = std::move(hook); }
  void Dispose() const { on_dispose_(); }

 private:
  Paramset values_;
  std::function<void()> on_dispose_ = [] {};
};

class Device final : public Owner {
 public:
  // `publisher` must outlive every change of a value.
  Device(std::string address, std::string type, EventPublisher& publisher);

  // The channel gets the next number.
  Channel& AddChannel(const ChannelSpec& spec);

  const std::vector<std::unique_ptr<Channel>>& Channels() const { return channels_; }

  // `id` is the channel's number in decimal.
  Result<Channel*> FindChannel(std::string_view id) const;

  void Dispose() const;

 private:
  EventPublisher& publisher_;
  std::vector<std::unique_ptr<Channel>> channels_;
};

}  // namespace ostrel::ccu::itf::vdevices
