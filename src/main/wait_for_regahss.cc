#include "main/wait_for_regahss.h"

#include <utility>

#include "main/log.h"

namespace ostrel::main {
namespace {

bool Probe(const ccu::script::Client& client) {
  const auto reply = client.Execute(R"(WriteLine("Hello Ostrel!");)");
  return reply && *reply == ccu::script::Lines{"Hello Ostrel!"};
}

}  // namespace

bool WaitForReGaHss(const conc::Context& context, const ccu::script::Client& client,
                    const Periods& periods) {
  kLog.Info("Waiting for ReGaHss");
  const auto overdue = conc::Clock::now() + periods.probe_patience;
  bool reported = false;
  while (!Probe(client)) {
    if (conc::Clock::now() >= overdue && !std::exchange(reported, true)) {
      kLog.Error("ReGaHss not reachable");
    }
    if (!context.Sleep(periods.probe_retry)) {
      return false;
    }
  }
  return true;
}

}  // namespace ostrel::main
