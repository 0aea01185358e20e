#include "lib/conc/save_schedule.h"

#include <algorithm>

namespace ostrel::conc {

void SaveSchedule::Changed(TimePoint now) {
  if (!first_change_) {
    first_change_ = now;
  }
  last_change_ = now;
}

void SaveSchedule::Failed(TimePoint now) {
  // The changes so far were part of this try; the next one is due after the pause.
  first_change_.reset();
  pause_ = failures_ == 0 ? times_.delay : std::min(2 * pause_, times_.longest_pause);
  retry_ = now + pause_;
  ++failures_;
}

void SaveSchedule::Saved() {
  first_change_.reset();
  retry_.reset();
  failures_ = 0;
}

std::optional<SaveSchedule::TimePoint> SaveSchedule::Due() const {
  std::optional<TimePoint> due = retry_;
  if (first_change_) {
    const TimePoint burst_end =
        std::min(last_change_ + times_.delay, *first_change_ + times_.longest_delay);
    due = due ? std::min(*due, burst_end) : burst_end;
  }
  return due;
}

}  // namespace ostrel::conc
