#include "ccu/itf/registered_client.h"

#include <memory>
#include <utility>

#include "ccu/itf/binrpc/client.h"
#include "ccu/itf/log.h"
#include "ccu/itf/xmlrpc/client.h"
#include "lib/conc/daemon.h"

namespace ostrel::ccu::itf {
namespace {

using conc::Clock;

std::unique_ptr<xmlrpc::Caller> NewCaller(const conc::Context& context,
                                          const RegisteredClient::Settings& settings) {
  if (Info(settings.type).protocol == Protocol::kBINRPC) {
    return std::make_unique<binrpc::Client>(context, settings.address);
  }
  return std::make_unique<xmlrpc::Client>(context, settings.address);
}

}  // namespace

RegisteredClient::RegisteredClient(Settings settings, std::stop_source stop)
    : DeviceLayerClient(settings.address, NewCaller(stop.get_token(), settings)),
      settings_(std::move(settings)),
      stop_(std::move(stop)) {}

DeviceLayerClient RegisteredClient::WithContext(const conc::Context& context) const {
  return {settings_.address, NewCaller(context, settings_)};
}

void RegisteredClient::Start() {
  task_ = conc::DaemonFunc([this](const conc::Context& give_up) {
    kDeviceClientLog.Debug("Starting interface {}", ReGaHssID());
    Run(give_up);
    kDeviceClientLog.Trace("Interface stopped: {}", ReGaHssID());
    ended_.Notify();
  });
}

void RegisteredClient::Stop(Clock::time_point deadline) {
  RequestStop();
  if (task_.joinable()) {
    ended_.Wait({}, deadline - Clock::now());
    task_ = {};
  }
}

void RegisteredClient::CallbackReceived() {
  *last_callback_.Lock() = Clock::now();
  callback_.Notify();
}

void RegisteredClient::Run(const conc::Context& give_up) {
  if (!running_.Sleep(settings_.keep_alive.start_delay)) {
    return;
  }
  Register();
  while (AwaitSilence()) {
    Probe();
  }
  if (const auto left = WithContext(give_up).Deinit(settings_.registration_url); !left) {
    kDeviceClientLog.Warning("{}", left.error());
  }
}

void RegisteredClient::Register() {
  if (const auto registered = Init(settings_.registration_url, RegistrationID()); !registered) {
    Warn(registered.error());
  }
}

// Sleeps instead of waiting for `callback_`, so that an event need not wake this thread.
Result<> RegisteredClient::AwaitSilence() {
  Clock::duration left = settings_.keep_alive.silence;
  do {
    RETURN_IF_ERROR(running_.Sleep(left));
    left = *last_callback_.Lock() + settings_.keep_alive.silence - Clock::now();
  } while (left > Clock::duration::zero());
  return {};
}

void RegisteredClient::Probe() {
  callback_.Wait(running_, Clock::duration::zero());  // Takes the mark of earlier callbacks.
  if (const auto alive = Ping(RegistrationID() + "-Ping"); !alive) {
    Warn(alive.error());
  } else if (!*alive) {
    kDeviceClientLog.Warning("Ping returned a failure");
  }
  if (callback_.Wait(running_, settings_.keep_alive.answer) == conc::Signal::Wake::kTimeout) {
    kDeviceClientLog.Error("CCU interface {} timed out", ReGaHssID());
    Register();
  }
}

void RegisteredClient::Warn(const Error& error) const {
  if (!running_.IsDone()) {
    kDeviceClientLog.Warning("{}", error);
  }
}

}  // namespace ostrel::ccu::itf
