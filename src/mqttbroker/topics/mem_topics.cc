/*
 * Matches topics against stored filters, and filters against retained messages, by walking trees
 * with a node per level. Subscribers follows a topic through a tree of filters, so it looks for
 * wildcards among the children; Retained follows a filter through a tree of topics, so a wildcard
 * in the path fans out over the children. Both keep a list of places instead of recursing, so deep
 * topics need no deep stack. They hold the tree's lock throughout, as the places point at its
 * nodes.
 */
#include "mqttbroker/topics/mem_topics.h"

#include <algorithm>
#include <utility>

namespace ostrel::mqttbroker::topics {
namespace {

// The places that a search has yet to visit, each a node and the levels that are left to match
// below it. Only a search that forks allocates.
template <typename Node>
class Search {
 public:
  struct Place {
    const Node* node;
    std::string_view rest;
  };

  Search(const Node& root, std::string_view path) : next_(Place{&root, path}) {}

  // Does nothing for null.
  void Add(const Node* node, std::string_view rest) {
    if (node == nullptr) {
      return;
    }
    // The newest place goes first: after adding a and then b, Take returns b and then a. While
    // only one is pending, the vector stays untouched.
    if (next_) {
      later_.push_back(*next_);
    }
    next_ = Place{node, rest};
  }

  std::optional<Place> Take() {
    if (!next_ && !later_.empty()) {
      next_ = later_.back();
      later_.pop_back();
    }
    return std::exchange(next_, std::nullopt);
  }

 private:
  std::optional<Place> next_;
  std::vector<Place> later_;
};

Error InvalidQos(std::uint8_t qos) { return Errorf("Invalid QoS {}", qos); }

}  // namespace

Result<std::uint8_t> MemTopics::Subscribe(std::string_view filter, std::uint8_t qos,
                                          const Subscriber& subscriber) {
  if (!message::ValidQos(qos)) {
    return InvalidQos(qos);
  }
  if (!subscriber || !*subscriber) {
    return Error("Subscriber cannot be nil");
  }
  const auto tree = subscriptions_.Lock();
  // The QoS and the subscriber are checked first, so that refusing them leaves no empty node
  // behind.
  ASSIGN_OR_RETURN(auto* node, tree->Insert(filter));
  auto& subs = node->value.subs;
  if (const auto known = std::ranges::find(subs, subscriber, &Subscription::subscriber);
      known != subs.end()) {
    known->qos = qos;
  } else {
    subs.push_back({.subscriber = subscriber, .qos = qos});
  }
  return qos;
}

Result<> MemTopics::Unsubscribe(std::string_view filter, const Subscriber& subscriber) {
  std::vector<Subscription> removed;  // Destroyed after the lock is released.
  const auto tree = subscriptions_.Lock();
  ASSIGN_OR_RETURN(auto* node, tree->Find(filter));
  if (node == nullptr) {
    return Error("memtopics/remove: No topic found");
  }
  auto& subs = node->value.subs;
  if (!subscriber) {
    // These may be the last references to their callbacks. The branch below needs no such care, as
    // the caller's own reference keeps its callback alive.
    removed.swap(subs);
  } else if (std::erase_if(subs, [&](const auto& sub) { return sub.subscriber == subscriber; }) ==
             0) {
    return Error("memtopics/remove: No topic found for subscriber");
  }
  tree->Prune(*node);
  return {};
}

Result<> MemTopics::Subscribers(std::string_view topic, std::uint8_t qos,
                                std::vector<Subscription>& matches) const {
  if (!message::ValidQos(qos)) {
    return InvalidQos(qos);
  }
  matches.clear();
  const auto add = [&](const Subscribed& found) {
    for (const Subscription& sub : found.subs) {
      // For a message with QoS 1, a subscription with QoS 2 is listed with 1, and one with QoS 0
      // stays at 0.
      matches.push_back({.subscriber = sub.subscriber, .qos = std::min(sub.qos, qos)});
    }
  };
  const auto tree = subscriptions_.RLock();
  Search search(tree->Root(), topic);
  while (auto place = search.Take()) {
    auto& [node, rest] = *place;
    if (rest.empty()) {
      add(node->value);
      continue;
    }
    ASSIGN_OR_RETURN(const std::string_view level, NextTopicLevel(rest));
    // '#' matches whatever is left, so its node is taken here and not searched further.
    if (const auto* everything = node->Child(kMultiLevelWildcard)) {
      add(everything->value);
    }
    search.Add(node->Child(kSingleLevelWildcard), rest);
    search.Add(node->Child(level), rest);
  }
  return {};
}

Result<> MemTopics::Retain(const message::PublishMessage& msg) {
  if (msg.Payload().empty()) {
    return DeleteRetained(msg.Topic());
  }
  // Cloned before the lock is taken, so a failure leaves the tree as it was and readers don't wait
  // for the copy.
  ASSIGN_OR_RETURN(auto clone, msg.Clone());
  const auto tree = retained_.Lock();
  ASSIGN_OR_RETURN(auto* node, tree->Insert(msg.Topic()));
  node->value.msg = std::move(clone);
  return {};
}

Result<> MemTopics::DeleteRetained(std::string_view topic) {
  const auto tree = retained_.Lock();
  ASSIGN_OR_RETURN(auto* node, tree->Find(topic));
  if (node == nullptr) {
    return Error("Retained topic not found");
  }
  node->value.msg.reset();
  tree->Prune(*node);
  return {};
}

Result<> MemTopics::Retained(std::string_view filter,
                             std::vector<message::PublishMessage>& matches) const {
  const auto tree = retained_.RLock();
  Search search(tree->Root(), filter);
  while (auto place = search.Take()) {
    auto& [node, rest] = *place;
    // A '#' also takes the node it is applied to, so "a/#" yields the message of "a" as well as
    // those below.
    if ((rest.empty() || rest == kMultiLevelWildcard) && node->value.msg) {
      matches.push_back(*node->value.msg);
    }
    if (rest.empty()) {
      continue;
    }
    ASSIGN_OR_RETURN(const std::string_view level, NextTopicLevel(rest));
    if (level == kSingleLevelWildcard || level == kMultiLevelWildcard) {
      for (const auto& [name, child] : node->children) {
        // For '#' the child gets "#" again, which covers the whole subtree; for '+' it gets the
        // levels that follow, so "+/b" looks for "b" in each child.
        search.Add(child.get(), level == kMultiLevelWildcard ? level : rest);
      }
    } else {
      search.Add(node->Child(level), rest);
    }
  }
  return {};
}

void MemTopics::Close() {
  // The trees move into locals, so nodes and callbacks are destroyed at the end, when both locks
  // are free. The two are emptied one after the other, not in a single step.
  Tree<Subscribed> subscriptions;
  Tree<Kept> retained;
  subscriptions_.Lock()->Swap(subscriptions);
  retained_.Lock()->Swap(retained);
}

}  // namespace ostrel::mqttbroker::topics
