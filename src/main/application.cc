#include "main/application.h"

#include <functional>
#include <string>
#include <tuple>

#include "kelo/model/vendor.h"
#include "lib/http/cors.h"
#include "lib/http/static_files.h"
#include "main/diagnostics.h"
#include "main/log.h"
#include "main/product.h"

namespace ostrel::main {
namespace {

namespace model = kelo::model;

std::shared_ptr<model::Root> NewRoot() {
  return std::make_shared<model::Root>(
      model::BasicObject{
          .identifier = "root", .title = "Root", .description = "Root of the Ostrel Kelo server"},
      "domain");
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
            "Ostrel Kelo-Server") {
  NewDiagnostics(*vendor_, log);
  model::NewHandlerStats(*vendor_, rest_.Stats());
}

Result<> Application::Run() {
  StopStack started;
  RETURN_IF_ERROR(StartBase(started));
  kLog.Info("Waiting for ReGaHss");
  return stop_.Wait();
}

Result<> Application::StartBase(StopStack& started) {
  const auto config = store_.RLock();

  RETURN_IF_ERROR(mux_.Handle("/ui/", http::StaticFiles("/ui", config->http.web_ui_dir)));
  RETURN_IF_ERROR(MountREST(config->http));
  http_.emplace(httputil::Server::Settings{.addr = fmt::format(":{}", config->http.port),
                                           .addr_tls = fmt::format(":{}", config->http.port_tls),
                                           .cert_file = config->certificates.server_cert_file,
                                           .key_file = config->certificates.server_key_file,
                                           .serve_err = stop_.ServeErr()},
                std::bind_front(&http::Mux::ServeHTTP, &mux_));
  started.Push([this] { http_->Shutdown(); });
  http_->Startup();
  return {};
}

Result<> Application::MountREST(const rtcfg::HTTP& settings) {
  return mux_.Handle("/", http::WithCors({.methods = {"GET", "PUT"},
                                          .headers = {"Content-Type", "Authorization"},
                                          .origins = settings.cors_origins,
                                          .allow_credentials = !settings.cors_origins.empty()},
                                         std::bind_front(&HTTPAuthHandler::ServeHTTP, &auth_)));
}

}  // namespace ostrel::main
