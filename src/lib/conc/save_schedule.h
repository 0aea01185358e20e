#pragma once

#include <chrono>
#include <optional>

#include "lib/conc/context.h"

namespace ostrel::conc {

struct SaveTimes {
  using Duration = Clock::duration;

  Duration delay = std::chrono::seconds(3);           // After the last change of a burst.
  Duration longest_delay = std::chrono::seconds(10);  // After its first change.
  Duration longest_pause = std::chrono::seconds(60);  // Between the tries of a failing save.
};

// When a record is to be saved next: a burst of changes once, `delay` after its last change but
// no later than `longest_delay` after its first, however long it goes on. A failed save is tried
// again after pauses that double from `delay` up to `longest_pause`, and sooner if a change asks
// for it. Time is handed in. Not thread-safe.
class SaveSchedule {
 public:
  using TimePoint = Clock::time_point;

  explicit SaveSchedule(const SaveTimes& times) : times_(times) {}

  void Changed(TimePoint now);
  void Failed(TimePoint now);
  void Saved();

  // None while there is nothing to save.
  std::optional<TimePoint> Due() const;

  // Since the last save that succeeded.
  int Failures() const { return failures_; }

 private:
  const SaveTimes times_;
  std::optional<TimePoint> first_change_;  // Both since the last try.
  TimePoint last_change_;
  std::optional<TimePoint> retry_;
  SaveTimes::Duration pause_{};
  int failures_ = 0;
};

}  // namespace ostrel::conc
