/*
 * Ties a channel to the broker and renews that tie when its settings change. Attach installs the
 * hooks, lets the kind declare its parameters and start functions, loads the stored values, and
 * then runs the start functions, which can subscribe with those values. A put of the MASTER set
 * drops the subscriptions, stores the values and runs the start functions again. Disposal ends the
 * subscriptions for good, by a flag that Subscribe checks under the lock of the subscriptions.
 */
#include "virtdev/link.h"

#include "virtdev/log.h"
#include "virtdev/master_values.h"

namespace ostrel::virtdev {
namespace {

namespace vdevices = ccu::itf::vdevices;
using enum vdevices::ValueType;
using vdevices::kAllOperations;
using vdevices::kVisible;

constexpr std::uint8_t kQoS = 2;

vdevices::ParameterSpec Setting(std::string_view id, vdevices::ValueType type,
                                const vdevices::Range& range) {
  return {id, type, kAllOperations, kVisible, range};
}

template <typename T>
const T& AddMaster(vdevices::Channel& channel, const vdevices::ParameterSpec& spec,
                   typename vdevices::TypedParameter<T>::Check check = {}) {
  // The cast throws std::bad_cast if the type in `spec` makes a parameter whose values are not of
  // type T.
  auto& parameter = dynamic_cast<vdevices::TypedParameter<T>&>(channel.MasterParamset().Add(spec));
  parameter.Limit(std::move(check));
  return parameter.Get();
}

}  // namespace

void Link::Attach(Kind kind, const std::shared_ptr<vdevices::Device>& device,
                  vdevices::Channel& channel, mqtt::Server& server, rtcfg::Store& store,
                  const rtcfg::Config& config) {
  // The channel owns it, through these two hooks.
  const std::shared_ptr<Link> link(new Link(device, channel, server));
  // Drops the subscriptions and sets the flag in one step under the lock, so that a put running at
  // the same time cannot subscribe afterwards.
  channel.OnDispose([link] { *link->subscriptions_.Lock() = {.disposed = true}; });
  channel.MasterParamset().HandlePutParamset([link, &store](const any::Map& put) {
    // The old subscriptions go first, because Subscribe only appends: a topic would otherwise be
    // heard twice.
    link->subscriptions_.Lock()->active.clear();
    store.Update([&](rtcfg::Config& record) { StoreMasterParamset(record, link->channel_, put); });
    link->Start();
  });
  // Must come before the load, which finds only parameters that have been added and logs an error
  // for other stored names.
  kind(*link);
  // Without the channel's lock, which comes before the store's.
  LoadMasterParamset(config, channel);
  link->Start();
}

const std::string& Link::AddText(std::string_view id, std::string_view initial) {
  return AddMaster<std::string>(channel_, Setting(id, kString, {initial, "", ""}));
}

const bool& Link::AddSwitch(std::string_view id) {
  return AddMaster<bool>(channel_, Setting(id, kBool, vdevices::kAnyBool));
}

const double& Link::AddNumber(std::string_view id, double initial,
                              vdevices::FloatParameter::Check check) {
  using vdevices::kAnyFloat;
  return AddMaster<double>(channel_, Setting(id, kFloat, {initial, kAnyFloat.min, kAnyFloat.max}),
                           std::move(check));
}

const std::int64_t& Link::AddGroup(std::string_view id) {
  // The range lists the initial value, the minimum and the maximum.
  return AddMaster<std::int64_t>(channel_, Setting(id, kInteger, {0, 0, 100}));
}

const std::int64_t& Link::AddChoice(std::string_view id, std::span<const std::string_view> names) {
  return AddMaster<std::int64_t>(channel_, vdevices::EnumSpec(id, kAllOperations, kVisible, names));
}

void Link::Subscribe(std::string_view filter, std::string subject,
                     std::function<void(std::string_view)> receive) {
  // Holds the device weakly, since the device owns this function through the channel, the link and
  // the subscription, and a shared pointer would close a cycle.
  auto on_publish = [owner = device_, subject = std::move(subject),
                     receive = std::move(receive)](const mqtt::PublishMessage& msg) {
    // A message may still be under way when the device, and with it this link, has gone.
    if (const auto device = owner.lock()) {
      // The shared pointer taken above keeps the device alive until `receive` returns.
      kLog.Debug("Message for {} received: {}, {}", subject, msg.Topic(), msg.Payload());
      receive(msg.Payload());
    }
    return Result<>();
  };
  // Held from the check of the flag to the end. A disposal thus comes either before, and nothing
  // is subscribed, or after, and ends the new subscription too.
  const auto subscriptions = subscriptions_.Lock();
  if (subscriptions->disposed) {
    return;
  }
  if (auto subscription = server_.Subscribe(filter, kQoS, std::move(on_publish))) {
    // The subscription lasts as long as this object, so clearing the list ends it.
    subscriptions->active.push_back(std::move(*subscription));
  } else {
    kLog.Error("Subscribe failed on topic {}: {}", filter, subscription.error());
  }
}

void Link::Publish(std::string_view topic, std::string_view payload, bool retain) const {
  if (topic.empty()) {
    return;
  }
  if (const auto sent = server_.Publish(topic, payload, {.qos = kQoS, .retain = retain}); !sent) {
    kLog.Error("Publish of command of {} on topic {} failed: {}", Address(), topic, sent.error());
  }
}

void Link::Start() const {
  // Runs them in the order of their registration. The lock of the subscriptions must be free here,
  // because Subscribe takes it.
  for (const auto& start : starts_) {
    start();
  }
}

}  // namespace ostrel::virtdev
