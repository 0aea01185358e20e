// Ostrel with its long waits cut short, for the tests of what it does periodically.

#include "main/run.h"

int main(int argc, char** argv) {
  using namespace std::chrono_literals;
  constexpr ostrel::main::Periods kPeriods{
      .save = {.delay = 10ms, .longest_delay = 100ms, .longest_pause = 200ms},
      .probe_retry = 50ms,
      .probe_patience = 200ms,
      .settling = 0ms,
      .bridge = {.retry = 100ms},  // A lost connection is noticed without a ping.
      .sysvar_cycle = 50ms,
      // A ping's answer queues behind the callbacks under way, such as the announcement of a large
      // installation, which a loaded machine may take many seconds to deliver.
      .keep_alive = {.start_delay = 0ms, .silence = 500ms, .answer = 30s},
      .logic_layer_retries = {.retry_count = 2, .retry_delay = 100ms},
      .pause = 0ms,
  };
  return ostrel::main::Main({argv, argv + argc}, kPeriods);
}
