#include "lib/conc/saver.h"

#include <tuple>
#include <utility>

#include "lib/conc/daemon.h"

namespace ostrel::conc {

Saver::Saver(const SaveTimes& times, std::function<Result<>()> save, Report report)
    : save_(std::move(save)),
      report_(std::move(report)),
      state_(State{.schedule = SaveSchedule(times)}),
      task_(DaemonFunc(std::bind_front(&Saver::Run, this))) {}

void Saver::Changed() {
  {
    const auto state = state_.Lock();
    state->schedule.Changed(Clock::now());
    ++state->changes;
  }
  rescheduled_.Notify();
}

Result<> Saver::SaveNow() {
  const std::scoped_lock saving(saving_);
  const unsigned changes_before = state_.Lock()->changes;
  Result<> outcome = Error("The save ended in an exception");
  RunGuarded([&] { outcome = save_(); });
  int failed_before = 0;
  {
    const auto state = state_.Lock();
    SaveSchedule& schedule = state->schedule;
    failed_before = schedule.Failures();
    const auto now = Clock::now();
    if (outcome) {
      schedule.Saved();
    } else {
      schedule.Failed(now);
    }
    // What changed during the save may have come too late for it.
    if (state->changes != changes_before) {
      schedule.Changed(now);
    }
  }
  rescheduled_.Notify();
  report_(outcome, failed_before);
  return outcome;
}

void Saver::Run(const Context& context) {
  using enum Signal::Wake;
  for (;;) {
    const auto due = state_.Lock()->schedule.Due();
    const auto wake =
        due ? rescheduled_.Wait(context, *due - Clock::now()) : rescheduled_.Wait(context);
    if (wake == kCanceled) {
      return;
    }
    // A save on another thread may have moved the time meanwhile.
    const auto still_due = state_.Lock()->schedule.Due();
    if (wake == kTimeout && still_due && *still_due <= Clock::now()) {
      RunGuarded([this] { std::ignore = SaveNow(); });
    }
  }
}

}  // namespace ostrel::conc
