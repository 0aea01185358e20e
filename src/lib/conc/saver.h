#pragma once

#include <functional>
#include <mutex>
#include <thread>

#include "lib/conc/guarded.h"
#include "lib/conc/save_schedule.h"
#include "lib/conc/signal.h"
#include "lib/result.h"

namespace ostrel::conc {

// Keeps a record saved: runs `save` in a task of its own when the schedule says, and again after
// growing pauses while it fails, however the failure came about. Only one save runs at a time.
// Changed and SaveNow are thread-safe; Stop and destruction belong to the owner.
class Saver {
 public:
  // Hears of every try: its outcome, and how many tries have failed before it since the last one
  // that succeeded. Runs on the thread of the try, after the schedule has taken note of it.
  using Report = std::function<void(const Result<>& outcome, int failed_before)>;

  // `save` saves whatever is unsaved, and succeeds at once if there is nothing.
  Saver(const SaveTimes& times, std::function<Result<>()> save, Report report);

  // Schedules a save. Never waits.
  void Changed();

  // Saves on the caller's thread. A failure is tried again in the task.
  Result<> SaveNow();

  // Waits for a save under way. Nothing is saved in the task afterwards.
  void Stop() { task_ = {}; }

 private:
  struct State {
    SaveSchedule schedule;
    unsigned changes = 0;  // Tells whether a change came while a save ran.
  };

  void Run(const Context& context);

  const std::function<Result<>()> save_;
  const Report report_;
  std::mutex saving_;     // Held for a whole try; taken before `state_`.
  Guarded<State> state_;  // Never held while saving.
  Signal rescheduled_;
  std::jthread task_;  // Last, so that it is joined before the rest is destroyed.
};

}  // namespace ostrel::conc
