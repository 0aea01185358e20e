#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "lib/result.h"
#include "mqttbroker/topics/level.h"

namespace ostrel::mqttbroker::topics {

// A Value, which has Empty(), for each topic or filter, with one node for each level. Not
// thread-safe. A topic can have 65,535 levels, so nothing that walks the tree may recurse.
template <typename Value>
class Tree {
 public:
  struct Node {
    Node* Child(std::string_view level) const {
      const auto child = children.find(level);
      return child != children.end() ? child->second.get() : nullptr;
    }

    Value value;
    std::map<std::string, std::unique_ptr<Node>, std::less<>> children;
    Node* parent = nullptr;
    std::string_view name;  // Its key among the parent's children.
  };

  Tree() = default;
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  ~Tree() {
    for (Node* node = root_.get(); node != nullptr;) {
      node = node->children.empty() ? Remove(*node) : node->children.begin()->second.get();
    }
  }

  void Swap(Tree& other) { root_.swap(other.root_); }

  const Node& Root() const { return *root_; }

  // The node of `path`, which is made if need be.
  Result<Node*> Insert(std::string_view path) {
    Node* node = root_.get();
    while (!path.empty()) {
      const auto level = NextTopicLevel(path);
      if (!level) {
        Prune(*node);
        return level.error();
      }
      Node* child = node->Child(*level);
      node = child != nullptr ? child : AddChild(*node, *level);
    }
    return node;
  }

  // The node of `path`, or null.
  Result<Node*> Find(std::string_view path) {
    Node* node = root_.get();
    while (node != nullptr && !path.empty()) {
      ASSIGN_OR_RETURN(const std::string_view level, NextTopicLevel(path));
      node = node->Child(level);
    }
    return node;
  }

  // Removes `last` and the nodes above it, as far as they hold nothing.
  static void Prune(Node& last) {
    for (Node* node = &last; node != nullptr && node->value.Empty() && node->children.empty();) {
      node = Remove(*node);
    }
  }

 private:
  static Node* AddChild(Node& parent, std::string_view level) {
    const auto& [name, child] = *parent.children.emplace(level, std::make_unique<Node>()).first;
    child->parent = &parent;
    child->name = name;
    return child.get();
  }

  // Returns the parent. The root has none, and stays.
  static Node* Remove(Node& leaf) {
    Node* parent = leaf.parent;
    if (parent != nullptr) {
      parent->children.erase(parent->children.find(leaf.name));
    }
    return parent;
  }

  std::unique_ptr<Node> root_ = std::make_unique<Node>();
};

}  // namespace ostrel::mqttbroker::topics
