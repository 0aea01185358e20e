#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "lib/conc/daemon.h"

namespace ostrel::main {

// Stops what has been started, last first, when it is destroyed.
class StopStack {
 public:
  StopStack() = default;
  StopStack(const StopStack&) = delete;
  StopStack& operator=(const StopStack&) = delete;

  ~StopStack() {
    for (; !actions_.empty(); actions_.pop_back()) {
      conc::RunGuarded(actions_.back());
    }
  }

  void Push(std::function<void()> stop) { actions_.push_back(std::move(stop)); }

  // Starts a component, which must outlive the stack.
  template <typename Component, typename... Args>
  void Start(Component& component, Args&&... args) {
    Push([&component] { component.Stop(); });
    component.Start(std::forward<Args>(args)...);
  }

 private:
  std::vector<std::function<void()>> actions_;
};

}  // namespace ostrel::main
