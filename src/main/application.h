#pragma once

#include <memory>
#include <optional>

#include "ccu/itf/interconnector.h"
#include "ccu/script/client.h"
#include "ccu/script/rega_dom.h"
#include "kelo/meta_service.h"
#include "kelo/model/service.h"
#include "kelo/server/handler.h"
#include "lib/http/mux.h"
#include "lib/httputil/server.h"
#include "lib/result.h"
#include "main/http_auth.h"
#include "main/log_buffer.h"
#include "main/periods.h"
#include "main/stop_request.h"
#include "main/stop_stack.h"
#include "mqtt/bridge.h"
#include "mqtt/event_receiver.h"
#include "mqtt/kelo_bridge.h"
#include "mqtt/server.h"
#include "mqtt/sysvar_reader.h"
#include "rtcfg/store.h"
#include "virtdev/virtual_devices.h"
#include "vmodel/config.h"
#include "vmodel/device_col.h"
#include "vmodel/explorer.h"

namespace ostrel::main {

// Owns every component, and knows how they are connected and in which order they start. They stop
// in the reverse order, and none is destroyed before all have stopped, so they may refer to each
// other plainly. For the main thread.
class Application {
 public:
  Application(rtcfg::Store& store, const LogBuffer& log, StopRequest& stop, const Periods& periods);

  // Starts everything, waits for the stop request and stops what has been started.
  Result<> Run();

 private:
  Result<> Start(StopStack& started);
  void BoundShutdown(const conc::Context& context);

  // What needs no CCU.
  Result<> StartBase(StopStack& started);
  Result<> StartHTTP(const rtcfg::Config& config, StopStack& started);
  Result<> StartMQTT(const rtcfg::Config& config, StopStack& started);
  Result<> StartVirtualDevices(StopStack& started);

  // What needs a running CCU.
  void StartApp(StopStack& started);

  rtcfg::Store& store_;
  StopRequest& stop_;
  const Periods periods_;
  conc::Clock::time_point stop_deadline_;  // Set when the shut-down begins.

  http::Mux mux_;
  const std::shared_ptr<kelo::model::Root> root_;
  kelo::model::Service tree_{root_};
  kelo::BasicMetaService meta_service_{tree_};
  kelo::server::Handler rest_{meta_service_, {.page_origins = store_.RLock()->http.cors_origins}};
  const kelo::model::Handle<kelo::model::Domain> vendor_;
  const kelo::model::Handle<vmodel::Config> config_var_;
  const HTTPAuthHandler auth_;

  std::optional<mqtt::Server> mqtt_;
  std::optional<mqtt::Bridge> bridge_;
  std::optional<mqtt::VirtDevEventReceiver> virt_dev_event_receiver_;
  std::optional<virtdev::VirtualDevices> virtual_devices_;

  const ccu::script::Client script_client_;
  ccu::script::ReGaDOM rega_dom_;
  std::optional<vmodel::DeviceCol> devices_;
  std::optional<vmodel::SysVarCol> sys_vars_;
  std::optional<vmodel::ProgramCol> programs_;
  std::optional<mqtt::KeloBridge> kelo_bridge_;
  std::optional<mqtt::EventReceiver> event_receiver_;
  std::optional<mqtt::SysVarReader> sys_var_reader_;
  std::optional<ccu::itf::Interconnector> interconnector_;

  // Last: its destructor waits for requests that outlasted the shut-down, and they use all the
  // rest.
  std::optional<httputil::Server> http_;
};

}  // namespace ostrel::main
