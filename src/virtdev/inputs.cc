/*
 * Turns messages from topics into changes of channel values. The constructors add the parameters
 * and keep references to their values, so Subscribe works with what is configured when it is
 * called. It builds the matchers or the extractor once, and the callback it registers applies them
 * to each payload and takes the link's lock to set the value.
 */
#include "virtdev/inputs.h"

#include "lib/text/unicode.h"
#include "virtdev/log.h"
#include "virtdev/payload.h"

namespace ostrel::virtdev {
namespace {

using ccu::itf::vdevices::BoolParameter;

// The first two values of the STATUS parameters.
constexpr std::int64_t kStatusNormal = 0;
constexpr std::int64_t kStatusUnknown = 1;

// Null after a failure, which is logged.
Matcher MakeMatcher(std::int64_t kind, std::string_view pattern, std::string_view purpose) {
  const auto matcher = NewMatcher(static_cast<MatcherKind>(kind), pattern);
  if (!matcher) {
    kLog.Error("Creation of matcher for {} failed: {}", purpose, matcher.error());
  }
  return matcher.value_or(nullptr);
}

}  // namespace

PressInput::PressInput(Link& link, const std::string& press)
    : link_(link),
      topic_(link.AddText(press + "_TOPIC")),
      pattern_(link.AddText(press + "_PATTERN")),
      matcher_(link.AddChoice(press + "_MATCHER", kMatcherKinds)),
      key_(link.Values().Get<BoolParameter>("PRESS_" + press)),
      name_(text::ToLower(press) + " keypress") {}

void PressInput::Subscribe() const {
  // An empty topic means unused, so it gives no matcher and no error in the log.
  const Matcher matches = topic_.empty() ? nullptr : MakeMatcher(matcher_, pattern_, name_);
  if (!matches) {
    return;
  }
  // The callback holds a copy of this object, so it does not depend on the original's lifetime,
  // only on the link and its parameters. Payloads that do not match are ignored silently.
  link_.Subscribe(topic_, fmt::format("{} {}", link_.Address(), name_),
                  [*this, matches](std::string_view payload) {
                    if (matches(payload)) {
                      kLog.Debug("Triggering {} on {}", name_, link_.Address());
                      const auto lock = link_.Lock();
                      key_.Set(true);
                    }
                  });
}

StateInput::StateInput(Link& link, std::string_view topic_id, std::string_view on_id,
                       std::string_view off_id)
    : link_(link),
      topic_(link.AddText(topic_id)),
      on_pattern_(link.AddText(on_id)),
      off_pattern_(link.AddText(off_id)),
      matcher_(link.AddChoice("MATCHER", kMatcherKinds)) {}

void StateInput::Subscribe(std::string_view noun) const {
  const Matcher means_on = topic_.empty() ? nullptr : MakeMatcher(matcher_, on_pattern_, "'on'");
  // Both matchers are required. The second is not tried once the first has failed, so one start
  // logs at most one error.
  const Matcher means_off = means_on ? MakeMatcher(matcher_, off_pattern_, "'off'") : nullptr;
  if (!means_off) {
    return;
  }
  const std::string subject = fmt::format("{} {}", noun, link_.Address());
  auto& state = link_.Values().Get<BoolParameter>("STATE");
  link_.Subscribe(topic_, subject, [=, &link = link_, &state](std::string_view payload) {
    // The 'on' pattern is tried first and wins if a payload matches both.
    if (const bool on = means_on(payload); on || means_off(payload)) {
      kLog.Debug("Turning {} {}", on ? "on" : "off", subject);
      const auto lock = link.Lock();
      state.Set(on);
    } else {
      kLog.Warning("Invalid message for {} received: {}", subject, payload);
    }
  });
}

// The prefix "TEMPERATURE_" gives TEMPERATURE_TOPIC, TEMPERATURE_PATTERN and so on. The dimmer
// passes an empty prefix and its own topic ID.
NumberInput::NumberInput(Link& link, const std::string& prefix, const std::string& topic_id)
    : link_(link),
      topic_(link.AddText(prefix + topic_id)),
      pattern_(link.AddText(prefix + "PATTERN")),
      extractor_(link.AddChoice(prefix + "EXTRACTOR", kExtractorKinds)),
      group_(link.AddGroup(prefix + "REGEXP_GROUP")) {}

bool NumberInput::Subscribe(const Target& target) const {
  // Unused is not a failure: LinkTemperature goes on to humidity after this.
  if (topic_.empty()) {
    return true;
  }
  const auto extractor = NewExtractor(static_cast<ExtractorKind>(extractor_), pattern_, group_);
  if (!extractor) {
    kLog.Error("Creation of value extractor for {} failed: {}", target.subject, extractor.error());
    return false;
  }
  // The target is copied, but its `warning_prefix` is only a view, whose text must outlive the
  // subscription.
  auto receive = [&link = link_, target, extract = *extractor](std::string_view payload) {
    // The value and its status change as one, and a dimmer reads its range.
    const auto lock = link.Lock();
    const auto number = extract(payload);
    // If extraction fails, the setter is not called and the old value stays, with just the status
    // telling that it is out of date.
    const Result<> set = number ? target.set(*number) : number.error();
    if (!set) {
      kLog.Warning("Extraction of value for {}{} failed: {}", target.warning_prefix, target.subject,
                   set.error());
    }
    if (target.status != nullptr) {
      target.status->Set(set ? kStatusNormal : kStatusUnknown);
    }
  };
  link_.Subscribe(topic_, target.subject, std::move(receive));
  return true;
}

// True tells the caller not to subscribe. Otherwise a switch would take its own command for the
// device's answer and set STATE without any confirmation.
bool Overlaps(const std::string& feedback_topic, const std::string& command_topic) {
  if (feedback_topic.empty() || !MatchTopic(feedback_topic, command_topic)) {
    return false;
  }
  kLog.Error("Feedback topic '{}' must not overlap with command topic '{}'", feedback_topic,
             command_topic);
  return true;
}

}  // namespace ostrel::virtdev
