// Each line of the input is a letter for an operation on the topic store, and its topic or filter.
// The store must agree with plain tables that are searched entry by entry.

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/support.h"
#include "lib/text/strings.h"
#include "mqttbroker/topics/mem_topics.h"

namespace ostrel::fuzz {
namespace {

using namespace mqttbroker;
using message::PublishMessage;
using Levels = std::vector<std::string_view>;

// None for what the store must refuse.
std::optional<Levels> SplitLevels(std::string_view path) {
  Levels levels = text::Split(path, "/");
  for (const std::string_view& level : levels) {
    const bool wild = level.find_first_of("+#") != std::string_view::npos;
    if (level.starts_with('$') || (wild && level.size() > 1) ||
        (level == "#" && &level != &levels.back())) {
      return std::nullopt;
    }
  }
  if (levels.back().empty()) {
    levels.pop_back();
  }
  return levels;
}

// "a/#" matches "a" itself only among the retained messages.
bool Matches(const Levels& filter, const Levels& topic, bool retained) {
  for (size_t i = 0; i < filter.size(); ++i) {
    if (filter[i] == "#") {
      return retained || i < topic.size();
    }
    if (i == topic.size() || (filter[i] != "+" && filter[i] != topic[i])) {
      return false;
    }
  }
  return filter.size() == topic.size();
}

class Comparison {
 public:
  // A new subscriber also gets the retained messages.
  void Subscribe(std::string_view filter) {
    const auto levels = SplitLevels(filter);
    const auto subscriber = std::make_shared<topics::OnPublishFunc>(
        [](const PublishMessage& /*msg*/) { return Result<>(); });
    Check(store_.Subscribe(filter, 0, subscriber).has_value() == levels.has_value());
    std::vector<PublishMessage> found;
    Check(store_.Retained(filter, found) || !levels);
    if (!levels) {
      return;
    }
    subscribed_.emplace(*levels, subscriber);
    std::vector<std::string_view> expected;
    for (const auto& [topic, name] : retained_) {
      if (Matches(*levels, topic, true)) {
        expected.push_back(name);
      }
    }
    Check(std::ranges::is_permutation(found, expected, {}, &PublishMessage::Topic));
  }

  void Unsubscribe(std::string_view filter) {
    const bool removed = store_.Unsubscribe(filter, nullptr).has_value();
    const auto levels = SplitLevels(filter);
    Check(levels ? subscribed_.erase(*levels) == 0 || removed : !removed);
  }

  // The message is retained, which without a payload deletes the one before it.
  void Publish(std::string_view topic, std::string_view payload) {
    PublishMessage msg;
    if (!msg.SetTopic(topic)) {
      return;
    }
    msg.SetPayload(payload);
    const bool kept = store_.Retain(msg).has_value();
    std::vector<topics::Subscription> found;
    const auto levels = SplitLevels(topic);
    Check(store_.Subscribers(topic, 0, found) || !levels);
    if (!levels) {
      Check(!kept);
      return;
    }
    retained_.erase(*levels);
    if (!payload.empty()) {
      retained_.emplace(*levels, topic);
    }
    std::vector<topics::Subscriber> expected;
    for (const auto& [filter, subscriber] : subscribed_) {
      if (Matches(filter, *levels, false)) {
        expected.push_back(subscriber);
      }
    }
    Check(std::ranges::is_permutation(found, expected, {}, &topics::Subscription::subscriber));
  }

 private:
  topics::MemTopics store_;
  std::multimap<Levels, topics::Subscriber> subscribed_;
  std::map<Levels, std::string_view> retained_;
};

}  // namespace

void Fuzz(std::string_view input) {
  Comparison comparison;
  for (const std::string_view line : text::Split(input, "\n")) {
    if (line.starts_with('S')) {
      comparison.Subscribe(line.substr(1));
    } else if (line.starts_with('U')) {
      comparison.Unsubscribe(line.substr(1));
    } else if (!line.empty()) {
      comparison.Publish(line.substr(1), line.starts_with('D') ? "" : "payload");
    }
  }
}

}  // namespace ostrel::fuzz
