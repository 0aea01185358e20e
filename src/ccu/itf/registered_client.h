#pragma once

#include <chrono>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "ccu/itf/device_layer_client.h"
#include "ccu/itf/type.h"
#include "lib/conc/context.h"
#include "lib/conc/guarded.h"
#include "lib/conc/signal.h"

namespace ostrel::ccu::itf {

struct KeepAlive {
  conc::Clock::duration start_delay = std::chrono::seconds(1);  // Before the first registration.
  conc::Clock::duration silence = std::chrono::seconds(300);    // Without a callback, until a ping.
  conc::Clock::duration answer = std::chrono::seconds(5);       // For a callback after the ping.
};

// One of the CCU's interface processes, with a task that registers for its callbacks and registers
// again when they cease. Thread-safe, but starting and stopping belong to the owner's thread.
class RegisteredClient final : public DeviceLayerClient {
 public:
  struct Settings {
    Type type{};
    std::string address;  // "host:port" and the path.
    std::string registration_url;
    std::string registration_id;
    KeepAlive keep_alive;
  };

  explicit RegisteredClient(Settings settings) : RegisteredClient(std::move(settings), {}) {}
  ~RegisteredClient() override { Stop(conc::Clock::now()); }

  std::string_view ReGaHssID() const { return Info(settings_.type).regahss_id; }
  const std::string& RegistrationID() const { return settings_.registration_id; }

  // A client for the same process whose calls end with `context`, and not with RequestStop.
  DeviceLayerClient WithContext(const conc::Context& context) const;

  void Start();

  // Makes all calls fail at once, also those under way, and has the task de-register. Never waits.
  void RequestStop() { stop_.request_stop(); }

  // Whether calls fail for that reason, which is not worth a log line.
  bool IsCanceled() const { return running_.IsDone(); }

  // Requests the stop, and waits for the task. At `deadline` the de-registration is given up.
  void Stop(conc::Clock::time_point deadline);

  // Notes that the interface process is alive.
  void CallbackReceived();

 private:
  RegisteredClient(Settings settings, std::stop_source stop);

  void Run(const conc::Context& give_up);
  void Register();

  // Fails when a stop is requested.
  Result<> AwaitSilence();

  // Pings, and registers again if no callback follows.
  void Probe();

  // Logs the failure of a call, unless a stop has caused it.
  void Warn(const Error& error) const;

  Settings settings_;
  std::stop_source stop_;
  conc::Context running_ = stop_.get_token();
  conc::Guarded<conc::Clock::time_point> last_callback_;
  conc::Signal callback_;
  conc::Signal ended_;
  std::jthread task_;
};

}  // namespace ostrel::ccu::itf
