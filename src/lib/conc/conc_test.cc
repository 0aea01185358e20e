#include <atomic>
#include <stdexcept>
#include <utility>
#include <vector>

#include "lib/conc/daemon.h"
#include "lib/conc/deferral.h"
#include "lib/conc/poller.h"
#include "lib/conc/save_schedule.h"
#include "lib/conc/saver.h"
#include "lib/testing/eventually.h"
#include "lib/testing/log_capture.h"
#include "lib/testing/result.h"

namespace ostrel::conc {
namespace {

using namespace std::chrono_literals;
using testing::Eventually;
using testing::Fails;
using testing::Succeeds;

// The seconds at which the saves are tried, for changes at the given seconds, while the first
// `failing` tries fail.
std::vector<int> Tries(const std::vector<int>& changes, int failing) {
  const auto at = [](int seconds) { return Clock::time_point(std::chrono::seconds(seconds)); };
  SaveSchedule schedule({.delay = 3s, .longest_delay = 10s, .longest_pause = 60s});
  std::vector<int> tries;
  auto change = changes.begin();
  for (int round = 0; round < 50; ++round) {
    const auto due = schedule.Due();
    if (change != changes.end() && (!due || at(*change) <= *due)) {
      schedule.Changed(at(*change++));
    } else if (!due) {
      break;
    } else {
      tries.push_back(static_cast<int>(
          std::chrono::duration_cast<std::chrono::seconds>(due->time_since_epoch()).count()));
      if (std::ssize(tries) <= failing) {
        schedule.Failed(*due);
      } else {
        schedule.Saved();
      }
    }
  }
  return tries;
}

TEST(SaveSchedule, SavesABurstOnceAndAStreamAtLeastEveryLongestDelay) {
  EXPECT_THAT(Tries({}, 0), ::testing::IsEmpty());
  EXPECT_THAT(Tries({0, 1, 2}, 0), ::testing::ElementsAre(5));
  EXPECT_THAT(Tries({1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29}, 0),
              ::testing::ElementsAre(11, 23, 32));
}

TEST(SaveSchedule, TriesAFailedSaveAgainAfterGrowingPausesOrAChange) {
  EXPECT_THAT(Tries({0}, 3), ::testing::ElementsAre(3, 6, 12, 24));
  EXPECT_THAT(Tries({0}, 7), ::testing::ElementsAre(3, 6, 12, 24, 48, 96, 156, 216));
  EXPECT_THAT(Tries({0, 7}, 2), ::testing::ElementsAre(3, 6, 10));
}

// A save that failed on another thread is tried again in the task.
TEST(Saver, TriesAFailedSaveAgainUntilItSucceeds) {
  std::atomic<int> tries = 0;
  Guarded<std::vector<std::pair<bool, int>>> reports;
  Saver saver(
      {.delay = 1ms, .longest_pause = 1ms},
      [&]() -> Result<> { return ++tries < 3 ? Error("full") : Result<>(); },
      [&](const Result<>& outcome, int failed_before) {
        reports.Lock()->emplace_back(outcome.has_value(), failed_before);
      });
  EXPECT_THAT(saver.SaveNow(), Fails("full"));
  ASSERT_TRUE(Eventually([&] { return reports.Lock()->size() == 3; }));
  saver.Stop();
  EXPECT_EQ(*reports.Lock(),
            (std::vector<std::pair<bool, int>>{{false, 0}, {false, 1}, {true, 2}}));
  EXPECT_EQ(tries, 3);
}

TEST(DaemonPool, CancelsItsTasksAndWaitsForThem) {
  std::atomic<int> ended = 0;
  DaemonPool pool;
  for (int i = 0; i < 50; ++i) {
    const auto sleep = [&, i](const Context& context) {
      EXPECT_THAT(context.Sleep(i % 2 == 0 ? 0h : 1h),
                  ::testing::AnyOf(Succeeds(), Fails("Canceled")));
      ++ended;
    };
    ASSERT_THAT(pool.Run(sleep), Succeeds());
  }
  EXPECT_TRUE(Eventually([&] { return ended == 25; }));
  pool.Close();
  EXPECT_EQ(ended, 50);
}

TEST(Poller, MergesRequestsAndOutlivesAnException) {
  const testing::LogCapture log;
  std::atomic<int> runs = 0;
  Signal proceed;
  Poller poller(1h, [&](const Context& context) {
    ++runs;
    proceed.Wait(context);
    throw std::runtime_error("broken");
  });
  poller.Start();
  ASSERT_TRUE(Eventually([&] { return runs == 1; }));
  poller.Refresh();
  poller.Refresh();
  proceed.Notify();
  ASSERT_TRUE(Eventually([&] { return runs == 2; }));
  proceed.Notify();
  ASSERT_TRUE(Eventually([&] { return log.Count("Recovering from panic: broken") == 2; }));
  EXPECT_TRUE(poller.Stop());
  EXPECT_EQ(runs, 2);
}

TEST(Deferral, RunsStepsInOrderWhenTheOutermostEnds) {
  std::string order;
  {
    const Deferral outer;
    {
      const Deferral inner;
      Deferral::Defer("a", [&] {
        const Deferral in_step;
        Deferral::Defer("c", [&] { order += 'c'; });
        order += 'a';
      });
    }
    Deferral::Defer("b", [&] { order += 'b'; });
    EXPECT_EQ(order, "");
  }
  EXPECT_EQ(order, "abc");
  EXPECT_FALSE(Deferral::Active());
}

TEST(Deferral, CutsAChainThatFansOut) {
  const testing::LogCapture log;
  size_t steps = 0;
  const std::function<void()> fork = [&] {
    const Deferral deferral;
    ++steps;
    Deferral::Defer("fork", fork);
    Deferral::Defer("fork", fork);
  };
  fork();
  EXPECT_EQ(steps, 1 + Deferral::kMaxSteps);
  EXPECT_EQ(log.Count("Endless chain cut after 1000 steps at: fork"), 1);
}

}  // namespace
}  // namespace ostrel::conc
