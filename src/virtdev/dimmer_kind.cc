/*
 * Converts between the LEVEL of a channel and the number range of an MQTT dimmer. Written levels
 * go through Send and the template to the command topic; feedback comes through NumberInput to
 * Receive, which undoes the scaling.
 */
#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "lib/text/number.h"
#include "rtcfg/check.h"
#include "virtdev/inputs.h"
#include "virtdev/linked_kinds.h"
#include "virtdev/log.h"
#include "virtdev/old_level.h"
#include "virtdev/template_functions.h"

namespace ostrel::virtdev {
namespace {

// Maps the levels 0 to 1 to the range of the device behind the topics, and back.
class Dimmer {
 public:
  explicit Dimmer(Link& link) : link_(link) {}

  void Start() {
    // Drops the template of an earlier start, so that after a parse error Send refuses instead of
    // using outdated text.
    template_.reset();
    if (auto parsed = ParseTemplate("mqttdimmer", source_)) {
      template_ = std::move(*parsed);
    } else {
      kLog.Error("{}", parsed.error());
    }
    if (!Overlaps(feedback_.Topic(), command_topic_)) {
      feedback_.Subscribe({.subject = "MQTT dimmer " + link_.Address(),
                           .set = std::bind_front(&Dimmer::Receive, this)});
    }
  }

  void Send(double level) const {
    if (!template_) {
      kLog.Warning("Invalid template: {}", source_);
      return;
    }
    // With a range of 0 to 255, level 0.5 gives 127.5.
    const double value = level * (max_ - min_) + min_;
    if (const auto payload = template_->Execute(value)) {
      link_.Publish(command_topic_, *payload, retain_);
    } else {
      kLog.Error("Execution of template '{}' failed for value {}: {}", source_,
                 text::FormatFloat(value), payload.error());
    }
  }

 private:
  // Runs under the link's lock, taken by NumberInput. With a range of 0 to 255, 51 gives 0.2 and
  // 300 is clamped to 1. An empty range gives 0, which avoids a division by zero.
  Result<> Receive(double value) const {
    return link_.Values().Get<ccu::itf::vdevices::FloatParameter>("LEVEL").InternalSetValue(
        min_ == max_ ? 0 : std::clamp((value - min_) / (max_ - min_), 0.0, 1.0));
  }

  // Must stay the first member, because the initializers below use it.
  Link& link_;

  // In the order in which the CCU shows them.
  const double& min_ =
      link_.AddNumber("RANGE_MIN", 0, [this](double min) { return rtcfg::CheckRange(min, max_); });
  const double& max_ =
      link_.AddNumber("RANGE_MAX", 1, [this](double max) { return rtcfg::CheckRange(min_, max); });
  const std::string& command_topic_ = link_.AddText("COMMAND_TOPIC");
  const bool& retain_ = link_.AddSwitch("RETAIN");
  const std::string& source_ = link_.AddText("TEMPLATE", "{{ . }}");
  const NumberInput feedback_{link_, "", "FEEDBACK_TOPIC"};

  std::optional<tmpl::Template> template_;
};

}  // namespace

void LinkDimmer(Link& link) {
  // Shared by both callbacks, which keep it alive after this function. It must not be copied or
  // moved, as its range checks hold `this`.
  const auto dimmer = std::make_shared<Dimmer>(link);
  KeepOldLevel(link.Values(), 0, std::bind_front(&Dimmer::Send, dimmer));
  link.OnStart(std::bind_front(&Dimmer::Start, dimmer));
}

}  // namespace ostrel::virtdev
