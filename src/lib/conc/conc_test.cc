#include <atomic>
#include <stdexcept>

#include "lib/conc/daemon.h"
#include "lib/conc/deferral.h"
#include "lib/conc/poller.h"
#include "lib/testing/eventually.h"
#include "lib/testing/log_capture.h"
#include "lib/testing/result.h"

namespace ostrel::conc {
namespace {

using namespace std::chrono_literals;
using testing::Eventually;
using testing::Fails;
using testing::Succeeds;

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
