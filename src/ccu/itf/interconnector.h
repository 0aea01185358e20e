#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ccu/itf/binrpc/server.h"
#include "ccu/itf/dispatcher.h"
#include "ccu/itf/layers.h"
#include "ccu/itf/registered_client.h"
#include "ccu/itf/type.h"
#include "lib/conc/context.h"
#include "lib/conc/guarded.h"
#include "lib/http/mux.h"

namespace ostrel::ccu::itf {

// Keeps Ostrel registered with the CCU's interface processes, serves their callbacks at "/RPC2" and
// on the BIN-RPC port, and passes them on to the next logic layer. Thread-safe, but Start and Stop
// belong to the owner's thread.
class Interconnector final : public LogicLayer {
 public:
  struct Settings {
    std::string ccu_addr;
    Types types;
    std::string id_prefix;  // Of the interface IDs for XML-RPC.
    std::string host_addr;  // Where the CCU reaches Ostrel, at the two ports below.
    std::int64_t xmlrpc_port = 0;
    std::int64_t binrpc_port = 0;
    conc::Context start_context;  // Cancelling it ends the call that Start waits for.
    KeepAlive keep_alive;
    conc::Clock::duration stop_timeout = std::chrono::seconds(3);  // For all de-registrations.
  };

  Interconnector(Settings settings, http::Mux& mux, LogicLayer& next,
                 std::function<void(Error)> serve_err);

  // Waits for the callbacks under way on the BIN-RPC port. Those at "/RPC2" must have ended.
  ~Interconnector() override { Stop(); }

  // If the callbacks cannot be served, it tells `serve_err` and makes no clients.
  void Start();

  // Makes all calls through the clients fail at once, then de-registers. "/RPC2" stays served.
  void Stop();

  // The client for the interface ID of a callback.
  Result<std::shared_ptr<RegisteredClient>> Client(std::string_view registration_id) const;

  Result<> Event(std::string_view interface_id, std::string_view address,
                 std::string_view value_key, const any::Value& value) override;
  Result<> NewDevices(std::string_view interface_id, DeviceDescriptions descriptions) override;
  Result<> DeleteDevices(std::string_view interface_id,
                         std::vector<std::string> addresses) override;
  Result<> UpdateDevice(std::string_view interface_id, std::string_view address,
                        std::int64_t hint) override;
  Result<> ReplaceDevice(std::string_view interface_id, std::string_view old_address,
                         std::string_view new_address) override;
  Result<> ReaddedDevice(std::string_view interface_id,
                         std::vector<std::string> addresses) override;

 private:
  using Clients = std::map<std::string, std::shared_ptr<RegisteredClient>, std::less<>>;

  Result<> ServeCallbacks();
  std::shared_ptr<RegisteredClient> NewClient(Type type) const;
  void FetchCUxDDevices();
  void CallbackReceived(std::string_view interface_id) const;

  Settings settings_;
  http::Mux& mux_;
  LogicLayer& next_;
  std::function<void(Error)> serve_err_;
  conc::SharedGuarded<Clients> clients_;
  Dispatcher dispatcher_;
  binrpc::Server binrpc_server_;  // Last, as its threads use the rest.
};

}  // namespace ostrel::ccu::itf
