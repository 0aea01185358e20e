#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ccu/itf/vdevices/device.h"
#include "lib/conc/guarded.h"
#include "mqtt/server.h"
#include "rtcfg/store.h"

namespace ostrel::virtdev {

// Ties a channel to the MQTT topics that its MASTER set names. The function of the channel's kind
// declares that set and the channel's logic through it.
//
// All of that logic runs under the channel's lock, or before any other thread knows the channel,
// except the receivers given to Subscribe: they take the lock themselves, for what they read or
// change of the channel. It may keep references to the link and to all that the link hands out.
class Link {
 public:
  using Kind = void (*)(Link& link);

  // Links `channel` of `device`, which is not in the container yet, and keeps its MASTER values in
  // `store`. The caller holds the store's lock, and `config` is its record.
  static void Attach(Kind kind, const std::shared_ptr<ccu::itf::vdevices::Device>& device,
                     ccu::itf::vdevices::Channel& channel, mqtt::Server& server,
                     rtcfg::Store& store, const rtcfg::Config& config);

  const std::string& Address() const { return channel_.Address(); }
  const ccu::itf::vdevices::Paramset& Values() const { return channel_.ValueParamset(); }
  ccu::itf::vdevices::ValueLock Lock() const { return channel_.Lock(); }

  // Each adds a MASTER parameter, and returns a reference to its value, which follows every put.
  const std::string& AddText(std::string_view id, std::string_view initial = {});
  const bool& AddSwitch(std::string_view id);
  const double& AddNumber(std::string_view id, double initial,
                          ccu::itf::vdevices::FloatParameter::Check check = {});
  const std::int64_t& AddGroup(std::string_view id);
  const std::int64_t& AddChoice(std::string_view id, std::span<const std::string_view> names);

  // `start` runs when the MASTER values have been loaded, and again after each put of them, which
  // first ends all subscriptions.
  void OnStart(std::function<void()> start) { starts_.push_back(std::move(start)); }

  // For `start`. `subject` names the receiver in the log. `receive` runs without the channel's
  // lock, and may still run when a put of the MASTER set has replaced it: it must own what it uses
  // besides the channel.
  void Subscribe(std::string_view filter, std::string subject,
                 std::function<void(std::string_view payload)> receive);

  // Does nothing if `topic` is empty, and logs the broker's refusal of any other.
  void Publish(std::string_view topic, std::string_view payload, bool retain) const;

 private:
  struct Subscriptions {
    std::vector<mqtt::Subscription> active;
    bool disposed = false;
  };

  Link(std::weak_ptr<const ccu::itf::vdevices::Device> device, ccu::itf::vdevices::Channel& channel,
       mqtt::Server& server)
      : device_(std::move(device)), channel_(channel), server_(server) {}

  void Start() const;

  const std::weak_ptr<const ccu::itf::vdevices::Device> device_;
  ccu::itf::vdevices::Channel& channel_;
  mqtt::Server& server_;
  std::vector<std::function<void()>> starts_;

  // Has a lock of its own, because a channel is disposed without the channel's. Only the broker's
  // is taken under it.
  conc::Guarded<Subscriptions> subscriptions_;
};

}  // namespace ostrel::virtdev
