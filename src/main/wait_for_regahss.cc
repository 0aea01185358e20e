#include "main/wait_for_regahss.h"

#include <utility>

#include "lib/text/unicode.h"
#include "main/log.h"

namespace ostrel::main {
namespace {

Result<> Probe(const ccu::script::Client& client) {
  ASSIGN_OR_RETURN(const auto reply, client.Execute(R"(WriteLine("Hello Ostrel!");)"));
  if (reply != ccu::script::Lines{"Hello Ostrel!"}) {
    return Error(R"(the probe was not answered with the one line "Hello Ostrel!")");
  }
  return {};
}

}  // namespace

bool WaitForReGaHss(const conc::Context& context, const ccu::script::Client& client,
                    std::string_view ccu_addr, const Periods& periods) {
  kLog.Info("Waiting for ReGaHss");
  const auto overdue = conc::Clock::now() + periods.probe_patience;
  bool reported = false;
  for (auto probed = Probe(client); !probed; probed = Probe(client)) {
    if (conc::Clock::now() >= overdue && !std::exchange(reported, true)) {
      kLog.Error("ReGaHss not reachable at CCU.Address {}: {}", text::Quote(ccu_addr),
                 probed.error());
    }
    if (!context.Sleep(periods.probe_retry)) {
      return false;
    }
  }
  return true;
}

}  // namespace ostrel::main
