#include "main/application.h"

#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "kelo/model/vendor.h"
#include "lib/conc/daemon.h"
#include "lib/conc/signal.h"
#include "lib/fs/file.h"
#include "lib/http/cors.h"
#include "lib/http/frame_ancestors.h"
#include "lib/http/static_files.h"
#include "main/diagnostics.h"
#include "main/log.h"
#include "main/product.h"
#include "main/wait_for_regahss.h"
#include "mqtt/auth_handler.h"
#include "mqttbroker/service/websocket_handler.h"
#include "vmodel/aspects.h"
#include "vmodel/refresh.h"
#include "vmodel/virtual_device_col.h"

namespace ostrel::main {
namespace {

namespace model = kelo::model;

// How long after the stop request MQTT peers, and then HTTP clients, are given up. The process must
// have ended after 10 s.
constexpr std::chrono::seconds kShutdownGrace{5};
constexpr std::chrono::seconds kShutdownLimit{7};

std::shared_ptr<model::Root> NewRoot() {
  return std::make_shared<model::Root>(
      model::BasicObject{
          .identifier = "root", .title = "Root", .description = "Root of the Ostrel Kelo server"},
      "domain");
}

// Tests and the demonstration name another file, so as to leave a real CCU's alone.
std::string InterfaceListPath() {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): nothing changes the environment.
  const char* const path = std::getenv("OSTREL_INTERFACES_LIST");
  return path != nullptr ? path : "/etc/config/InterfacesList.xml";
}

// Beside the configuration, which users write, a file that only Ostrel reads. Both are in the
// folder that the configuration is saved to, which a link to it may not be.
std::string RegistrationsPath(const std::string& config_file) {
  return fs::FollowLinks(config_file).replace_extension(".registrations.json");
}

}  // namespace

Application::Application(rtcfg::Store& store, const LogBuffer& log, StopRequest& stop,
                         const Periods& periods)
    : store_(store),
      stop_(stop),
      periods_(periods),
      root_(NewRoot()),
      vendor_(model::NewVendor(*root_, {.server_name = std::string(kProductName),
                                        .server_version = std::string(kVersion),
                                        .server_description = std::string(kProductDescription),
                                        .vendor_name = std::string(kVendorName)})),
      config_var_(model::PutItem<vmodel::Config>(*vendor_, store)),
      auth_(std::bind_front(&kelo::server::Handler::ServeHTTP, &rest_), store,
            "Ostrel Kelo-Server"),
      script_client_(stop.Context(), {.addr = store.RLock()->ccu.address}),
      rega_dom_(script_client_, periods.exploration, periods.pause) {
  NewDiagnostics(*vendor_, log);
  model::NewHandlerStats(*vendor_, rest_.Stats());
}

Result<> Application::Run() {
  std::jthread impatience;  // Outlives the stack.
  StopStack started;
  // Every way out leads through the stop request, which ends the calls that a Stop would wait for.
  try {
    if (auto running = Start(started); !running) {
      stop_.Request(std::move(running));
    } else {
      impatience = conc::DaemonFunc(std::bind_front(&Application::BoundShutdown, this));
    }
  } catch (const std::exception& exception) {
    stop_.Request(Errorf("Start-up failed: {}", exception.what()));
  }
  Result<> outcome = stop_.Wait();
  stop_deadline_ = conc::Clock::now() + kShutdownLimit;
  return outcome;
}

// Broker and bridge stop after the components that publish, and those wait for a peer that does not
// read for longer than a shut-down may take.
void Application::BoundShutdown(const conc::Context& context) {
  conc::Signal requested;
  const std::stop_callback on_request(stop_.Context().Done(), [&] { requested.Notify(); });
  if (requested.Wait(context) == conc::Signal::Wake::kNotified && context.Sleep(kShutdownGrace)) {
    // Side by side, as each waits for threads that the other's peers can hold up.
    const auto bridge = conc::DaemonFunc([this](const conc::Context&) { bridge_->Stop(); });
    mqtt_->Abandon();
  }
}

Result<> Application::Start(StopStack& started) {
  RETURN_IF_ERROR(StartBase(started));
  RETURN_IF_ERROR(StartVirtualDevices(started));
  const std::string ccu_addr = store_.RLock()->ccu.address;
  if (WaitForReGaHss(stop_.Context(), script_client_, ccu_addr, periods_)) {
    StartApp(started);
    std::this_thread::sleep_for(periods_.settling);
  }
  return {};
}

Result<> Application::StartBase(StopStack& started) {
  const auto config = store_.RLock();
  RETURN_IF_ERROR(StartHTTP(*config, started));
  return StartMQTT(*config, started);
}

Result<> Application::StartHTTP(const rtcfg::Config& config, StopStack& started) {
  RETURN_IF_ERROR(mux_.Handle("/ui/", http::StaticFiles("/ui", config.http.web_ui_dir)));
  const http::CorsPolicy cors{.methods = {"GET", "PUT"},
                              .headers = {"Content-Type", "Authorization"},
                              .origins = config.http.cors_origins,
                              .allow_credentials = !config.http.cors_origins.empty()};
  RETURN_IF_ERROR(
      mux_.Handle("/", http::WithCors(cors, std::bind_front(&HTTPAuthHandler::ServeHTTP, &auth_))));

  // A page that shows Ostrel's in a frame could have the user click there unseen, with the login
  // that the browser holds. Only the pages that may use that login anyway may frame them, and each
  // port names only those of its own scheme.
  http::Headers every_answer;
  every_answer.Set("Content-Security-Policy",
                   http::FrameAncestors(config.http.cors_origins, "http"));
  http::Headers every_answer_tls;
  every_answer_tls.Set("Content-Security-Policy",
                       http::FrameAncestors(config.http.cors_origins, "https"));
  http_.emplace(httputil::Server::Settings{.addr = fmt::format(":{}", config.http.port),
                                           .addr_tls = fmt::format(":{}", config.http.port_tls),
                                           .cert_file = config.certificates.server_cert_file,
                                           .key_file = config.certificates.server_key_file,
                                           .serve_err = stop_.ServeErr(),
                                           .headers = std::move(every_answer),
                                           .headers_tls = std::move(every_answer_tls)},
                std::bind_front(&http::Mux::ServeHTTP, &mux_));
  started.Push([this] { http_->Shutdown(stop_deadline_); });
  http_->Startup();
  return {};
}

Result<> Application::StartMQTT(const rtcfg::Config& config, StopStack& started) {
  const std::string authenticator = "configAuthHandler";
  RETURN_IF_ERROR(
      mqttbroker::auth::Register(authenticator, std::make_shared<mqtt::AuthHandler>(store_)));
  started.Start(mqtt_.emplace(
      mqtt::Server::Settings{.addr = fmt::format("tcp://:{}", config.mqtt.port),
                             .addr_tls = fmt::format("tcp://:{}", config.mqtt.port_tls),
                             .cert_file = config.certificates.server_cert_file,
                             .key_file = config.certificates.server_key_file,
                             .authenticator = authenticator,
                             .buffer_size = config.mqtt.buffer_size,
                             .serve_err = stop_.ServeErr()}));

  kLog.Info("MQTT websocket path: {}", config.mqtt.web_socket_path);
  const mqttbroker::service::WebsocketHandler relay{.port = [this] { return mqtt_->Port(); }};
  RETURN_IF_ERROR(mux_.Handle(config.mqtt.web_socket_path, relay));

  started.Start(bridge_.emplace(*mqtt_, config.mqtt.bridge, periods_.bridge));

  // Set under the caller's lock, so that no change of the users goes unheard.
  started.Push([this] { config_var_->SetChangeListener(nullptr); });
  config_var_->SetChangeListener([this](const rtcfg::Config&) { mqtt_->Reauthenticate(); });
  return {};
}

Result<> Application::StartVirtualDevices(StopStack& started) {
  // Held until the listener is set, so that no change goes unheard.
  const auto config = store_.RLock();
  if (!config->virtual_devices.enable) {
    return {};
  }
  virtual_devices_.emplace(
      virtdev::VirtualDevices::Settings{.ccu_addr = config->ccu.address,
                                        .interface_list = InterfaceListPath(),
                                        .registrations_file = RegistrationsPath(store_.FileName()),
                                        .retries = periods_.logic_layer_retries,
                                        .save = periods_.save},
      store_, mux_, *mqtt_, virt_dev_event_receiver_.emplace(*mqtt_));
  started.Push([this] { virtual_devices_->Stop(); });
  RETURN_IF_ERROR(virtual_devices_->Start(*config));
  started.Push([this] { config_var_->SetChangeListener(nullptr); });
  config_var_->SetChangeListener([this](const rtcfg::Config& changed) {
    mqtt_->Reauthenticate();
    virtual_devices_->SynchronizeDevices(changed);
  });
  return {};
}

void Application::StartApp(StopStack& started) {
  const auto config = store_.RLock();

  devices_.emplace(*root_, rega_dom_, tree_, periods_.pause);
  started.Start(sys_vars_.emplace(*root_, script_client_, periods_.exploration));
  started.Start(programs_.emplace(*root_, script_client_, periods_.exploration));
  started.Start(kelo_bridge_.emplace(*mqtt_, tree_));
  event_receiver_.emplace(*mqtt_, *devices_);
  started.Start(sys_var_reader_.emplace(tree_, script_client_, *mqtt_, periods_.sysvar_cycle));
  interconnector_.emplace(ccu::itf::Interconnector::Settings{.ccu_addr = config->ccu.address,
                                                             .types = config->ccu.interfaces,
                                                             .id_prefix = config->ccu.init_id + "-",
                                                             .host_addr = config->host.address,
                                                             .xmlrpc_port = config->http.port,
                                                             .binrpc_port = config->binrpc.port,
                                                             .start_context = stop_.Context(),
                                                             .keep_alive = periods_.keep_alive},
                          mux_, *event_receiver_, stop_.ServeErr());
  started.Start(rega_dom_);
  vmodel::NewRefreshVar(*vendor_, [this] {
    sys_vars_->Refresh();
    programs_->Refresh();
    rega_dom_.Refresh();
  });
  vmodel::NewRoomCol(*root_, rega_dom_, tree_);
  vmodel::NewFunctionCol(*root_, rega_dom_, tree_);
  if (virtual_devices_) {
    model::PutItem<vmodel::VirtualDeviceCol>(*root_, virtual_devices_->Devices(),
                                             vmodel::Directory(rega_dom_, tree_));
  }
  started.Start(*devices_, *interconnector_);
  started.Start(*interconnector_);
}

}  // namespace ostrel::main
