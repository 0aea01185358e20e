#pragma once

#include <chrono>

#include "ccu/itf/registered_client.h"
#include "ccu/itf/vdevices/servant.h"
#include "lib/conc/context.h"
#include "lib/conc/save_schedule.h"
#include "mqtt/bridge.h"
#include "mqtt/sysvar_reader.h"
#include "rtcfg/store.h"

namespace ostrel::main {

// The service's long waits. Only tests give them other values.
struct Periods {
  using Duration = conc::Clock::duration;

  conc::SaveTimes save;
  Duration probe_retry = std::chrono::seconds(10);      // While waiting for ReGaHss.
  Duration probe_patience = std::chrono::seconds(120);  // Until that wait is logged as an error.
  Duration settling = std::chrono::seconds(1);  // Between the end of the start and any stop.
  mqtt::BridgePeriods bridge;
  Duration sysvar_cycle = mqtt::kSysVarCycle;
  ccu::itf::KeepAlive keep_alive;
  ccu::itf::xmlrpc::RetryingCaller::Settings logic_layer_retries =  // Of the virtual devices.
      ccu::itf::vdevices::kLogicLayerRetries;
  Duration exploration = std::chrono::minutes(30);  // Of the objects of ReGaHss.
  Duration pause = std::chrono::milliseconds(50);   // Between the calls of a long series.
};

}  // namespace ostrel::main
