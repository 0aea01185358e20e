#include "mqtt/kelo_bridge.h"

#include <chrono>
#include <utility>

#include "kelo/encoding/decode.h"
#include "lib/text/strings.h"
#include "mqtt/log.h"

namespace ostrel::mqtt {
namespace {

// Gives the CCU's programs the time to react to the new value.
constexpr std::chrono::milliseconds kSysVarReadBack{300};

}  // namespace

KeloBridge::KeloBridge(Server& server, kelo::Service& service)
    : server_(server),
      service_(service),
      sys_var_adapter_(server, service, "sysvar", kSysVarReadBack),
      prg_adapter_(server, service, "program", std::nullopt) {}

void KeloBridge::Start() {
  SubscribeDevices("device");
  SubscribeDevices("virtdev");
  sys_var_adapter_.Start();
  prg_adapter_.Start();
}

void KeloBridge::Stop() {
  prg_adapter_.Stop();
  sys_var_adapter_.Stop();
  subscriptions_.clear();
}

void KeloBridge::SubscribeDevices(std::string_view collection) {
  const auto on_set = [this, collection](const PublishMessage& msg) {
    kLog.Trace("Set device message received: {}, {}", msg.Topic(), msg.Payload());
    return service_.WritePV(
        fmt::format("/{}/{}", collection, text::Cut(msg.Topic(), "/set/").after),
        kelo::encoding::BytesToPVLenient(msg.Payload()));
  };
  if (auto subscription = server_.Subscribe(fmt::format("{}/set/+/+/+", collection), 2, on_set)) {
    subscriptions_.push_front(std::move(*subscription));
  }
}

}  // namespace ostrel::mqtt
