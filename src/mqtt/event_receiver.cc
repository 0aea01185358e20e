#include "mqtt/event_receiver.h"

#include "lib/text/strings.h"
#include "mqtt/log.h"

namespace ostrel::mqtt {
namespace {

// Whose events are published.
struct Source {
  std::string_view status_topic;
  std::string_view noun;
};

constexpr Source kDevices{"device/status", "device"};
constexpr Source kVirtualDevices{"virtdev/status", "virtual device"};

// A key press is no state: it must arrive exactly once, and not again at a later subscriber.
Delivery DeliveryOf(std::string_view value_key) {
  const bool momentary = value_key == "INSTALL_TEST" || value_key.starts_with("PRESS_");
  return momentary ? Delivery{.qos = 2} : Delivery{.qos = 1, .retain = true};
}

Result<> PublishValueEvent(Server& server, const Source& source, std::string_view address,
                           std::string_view value_key, const any::Value& value) {
  const text::CutText channel = text::Cut(address, ":");
  if (!channel.found) {
    return Errorf("Unexpected event from a {}: {}", source.noun, address);
  }
  return server.PublishPV(
      fmt::format("{}/{}/{}/{}", source.status_topic, channel.before, channel.after, value_key),
      {.time = kelo::Now(), .value = value}, DeliveryOf(value_key));
}

}  // namespace

Result<> EventReceiver::Event(std::string_view interface_id, std::string_view address,
                              std::string_view value_key, const any::Value& value) {
  if (const auto sent = PublishValueEvent(server_, kDevices, address, value_key, value); !sent) {
    kLog.Error("Publish of event failed: {}", sent.error());
  }
  return next_.Event(interface_id, address, value_key, value);
}

void VirtDevEventReceiver::PublishEvent(std::string_view address, std::string_view value_key,
                                        const any::Value& value) {
  const auto sent = PublishValueEvent(server_, kVirtualDevices, address, value_key, value);
  if (!sent) {
    kLog.Error("{}", sent.error());
  }
}

}  // namespace ostrel::mqtt
