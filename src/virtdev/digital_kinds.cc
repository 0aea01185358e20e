/*
 * Links keys, switches and door contacts to topics. Senders publish from a callback on a written
 * value, while receivers add their parameters at once and subscribe when the link starts.
 */
#include <string>

#include "virtdev/inputs.h"
#include "virtdev/linked_kinds.h"

namespace ostrel::virtdev {
namespace {

using ccu::itf::vdevices::BoolParameter;

// Publishes each write of STATE, which then takes the value only if `accept`. Returns the topic.
const std::string& SendState(Link& link, std::string_view topic_id, bool accept) {
  const std::string& topic = link.AddText(topic_id);
  const bool& retain = link.AddSwitch("RETAIN");
  const std::string& on_payload = link.AddText("ON_PAYLOAD");
  const std::string& off_payload = link.AddText("OFF_PAYLOAD");
  // Capturing by reference is sound for the names that are references themselves, as they lead to
  // the link's own values. `accept` is a local copy and must be captured by value.
  link.Values().Get<BoolParameter>("STATE").OnSetValue([&, accept](bool on) {
    link.Publish(topic, on ? on_payload : off_payload, retain);
    return accept;
  });
  return topic;
}

}  // namespace

void LinkKeySender(Link& link) {
  for (const std::string press : {"SHORT", "LONG"}) {
    const std::string& topic = link.AddText(press + "_TOPIC");
    const std::string& payload = link.AddText(press + "_PAYLOAD");
    const bool& retain = link.AddSwitch(press + "_RETAIN");
    link.Values().Get<BoolParameter>("PRESS_" + press).OnSetValue([&](bool) {
      link.Publish(topic, payload, retain);
      return true;
    });
  }
}

void LinkKeyReceiver(Link& link) {
  for (const char* press : {"SHORT", "LONG"}) {
    // The input is built here, not in the callback, so its parameters exist before the start.
    link.OnStart([input = PressInput(link, press)] { input.Subscribe(); });
  }
}

void LinkSwitch(Link& link) { SendState(link, "TOPIC", /*accept=*/true); }

void LinkSwitchFeedback(Link& link) {
  // A write only sends the command; STATE follows when the feedback confirms it.
  const std::string& command_topic = SendState(link, "COMMAND_TOPIC", /*accept=*/false);
  const StateInput feedback(link, "FEEDBACK_TOPIC", "ON_PATTERN", "OFF_PATTERN");
  link.OnStart([&command_topic, feedback] {
    // On an overlap the channel still sends but takes no feedback.
    if (!Overlaps(feedback.Topic(), command_topic)) {
      feedback.Subscribe("switch");
    }
  });
}

void LinkDoorSensor(Link& link) {
  const StateInput input(link, "TOPIC", "OPEN_PATTERN", "CLOSED_PATTERN");
  link.OnStart([input] { input.Subscribe("digital input"); });
}

}  // namespace ostrel::virtdev
