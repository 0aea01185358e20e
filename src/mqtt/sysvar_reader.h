#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ccu/script/client.h"
#include "kelo/service.h"
#include "lib/conc/context.h"
#include "mqtt/server.h"

namespace ostrel::mqtt {

inline constexpr std::chrono::seconds kSysVarCycle{3};

// The CCU sends no events for system variables, so this polls those whose description contains
// "mqtt", in any case, and publishes what has changed. For its owner's thread.
class SysVarReader {
 public:
  SysVarReader(kelo::Service& service, const ccu::script::Client& script_client, Server& server,
               conc::Clock::duration cycle = kSysVarCycle);

  void Start();

  // Waits for a script under way, unless the client's context is cancelled.
  void Stop() { task_ = {}; }

 private:
  Result<> Poll();
  Result<std::vector<ccu::script::ValObjDef>> FindMarked();

  // None for a variable that is not marked.
  Result<std::optional<ccu::script::ValObjDef>> Inspect(const std::string& path);

  Result<> PublishIfChanged(const std::string& ise_id, const ccu::script::Value& value);
  void Report(const Result<>& outcome) const;

  kelo::Service& service_;
  const ccu::script::Client& script_client_;
  Server& server_;
  conc::Clock::duration cycle_;
  std::map<std::string, kelo::PV> published_;  // By ISE ID. The task's own.
  std::jthread task_;
};

}  // namespace ostrel::mqtt
