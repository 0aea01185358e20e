#include "lib/conc/deferral.h"

#include <utility>

#include "lib/conc/daemon.h"
#include "logging/logging.h"

namespace ostrel::conc {
namespace {

constexpr logging::Logger kDeferralLog("deferral");

thread_local Deferral* outermost = nullptr;

}  // namespace

Deferral::Deferral() {
  if (!Active()) {
    outermost = this;
  }
}

Deferral::~Deferral() {
  if (outermost != this) {
    return;
  }
  // NOLINTNEXTLINE(modernize-loop-convert): the steps add further ones.
  for (size_t next = 0; next < steps_.size(); ++next) {
    RunGuarded(std::exchange(steps_[next], nullptr));
  }
  outermost = nullptr;
}

bool Deferral::Active() { return outermost != nullptr; }

void Deferral::Defer(std::string_view name, std::function<void()> step) {
  if (outermost->steps_.size() < kMaxSteps) {
    outermost->steps_.push_back(std::move(step));
  } else if (!std::exchange(outermost->cut_, true)) {
    kDeferralLog.Warning("Endless chain cut after {} steps at: {}", kMaxSteps, name);
  }
}

}  // namespace ostrel::conc
