/*
 * Registers a client for each configured interface type and relays what the interface processes
 * call back. The HTTP path and the BIN-RPC server share one dispatcher, which calls this object's
 * own layer methods. Each of these first tells the client behind the interface ID that a callback
 * came, then hands the call to the next layer, apart from a few events that end here. The order in
 * Start matters: callbacks are served first, then the client map is filled, and only then do the
 * clients start, since callbacks look up their client in that map.
 */
#include "ccu/itf/interconnector.h"

#include <cmath>
#include <utility>

#include "ccu/itf/log.h"
#include "ccu/itf/xmlrpc/handler.h"
#include "lib/text/number.h"

namespace ostrel::ccu::itf {
namespace {

constexpr std::string_view kCallbackPath = "/RPC2";

}  // namespace

// The port is read from the member, as the parameter has been moved from by then. The server gets
// the dispatcher while that is still without methods, which is fine as it starts listening only in
// Start.
Interconnector::Interconnector(Settings settings, http::Mux& mux, LogicLayer& next,
                               std::function<void(Error)> serve_err)
    : settings_(std::move(settings)),
      mux_(mux),
      next_(next),
      serve_err_(std::move(serve_err)),
      binrpc_server_(dispatcher_, fmt::format(":{}", settings_.binrpc_port), serve_err_) {
  dispatcher_.AddSystemMethods();
  // Adds this object rather than `next_`, so that callbacks pass through the methods below first.
  dispatcher_.AddLogicLayer(*this);
}

void Interconnector::Start() {
  if (const auto serving = ServeCallbacks(); !serving) {
    serve_err_(serving.error());
    return;
  }
  // Filled without the lock and published in one assignment, so that callbacks see either no
  // clients or all of them.
  Clients clients;
  for (const Type type : settings_.types) {
    const auto client = NewClient(type);
    clients[client->RegistrationID()] = client;
  }
  *clients_.Lock() = clients;
  // Walks the local map, so that no lock is held while the clients start and callbacks can look up
  // their IDs.
  for (const auto& [id, client] : clients) {
    client->Start();
  }
  // Needs the published map, as it finds its client there.
  FetchCUxDDevices();
}

void Interconnector::Stop() {
  // One point in time for all clients: with 3 seconds and four clients, the waits share 3 seconds
  // instead of adding up to 12.
  const auto deadline = conc::Clock::now() + settings_.stop_timeout;
  // Copied, so that the lock is not held while waiting. The shared map keeps its entries, so
  // callbacks that arrive meanwhile still find their client.
  const Clients clients = *clients_.RLock();
  for (const auto& [id, client] : clients) {
    client->RequestStop();  // So that all de-register at the same time.
  }
  for (const auto& [id, client] : clients) {
    client->Stop(deadline);
  }
  // Comes last, so that BIN-RPC callbacks are still answered while the clients de-register.
  binrpc_server_.Stop();
}

Result<> Interconnector::ServeCallbacks() {
  RETURN_IF_ERROR(binrpc_server_.Start());
  return mux_.Handle(kCallbackPath, xmlrpc::NewHandler(dispatcher_));
}

// The registration ID is also the key in the client map and comes back in callbacks. A BIN-RPC
// client uses the bare ID, the others put the prefix before it: with the prefix "p-", "X" becomes
// "p-X".
std::shared_ptr<RegisteredClient> Interconnector::NewClient(Type type) const {
  const TypeInfo& info = Info(type);
  RegisteredClient::Settings client{
      .type = type,
      .address = fmt::format("{}:{}{}", settings_.ccu_addr, info.port, info.path),
      .keep_alive = settings_.keep_alive};
  kInterconLog.Info("Creating interface client for {}: {}", client.address, info.regahss_id);
  if (info.protocol == Protocol::kBINRPC) {
    client.registration_url =
        fmt::format("xmlrpc_bin://{}:{}", settings_.host_addr, settings_.binrpc_port);
    client.registration_id = info.regahss_id;
  } else {
    client.registration_url =
        fmt::format("http://{}:{}{}", settings_.host_addr, settings_.xmlrpc_port, kCallbackPath);
    client.registration_id = fmt::format("{}{}", settings_.id_prefix, info.regahss_id);
  }
  return std::make_shared<RegisteredClient>(std::move(client));
}

// Unlike the other interface processes, CUxD does not announce its devices.
void Interconnector::FetchCUxDDevices() {
  // The bare ID matches the map key of a BIN-RPC client. With a non-empty prefix in the key, this
  // lookup would find nothing.
  const std::string_view id = Info(Type::kCUxD).regahss_id;
  const auto client = Client(id);
  // Without CUxD among the configured types there is nothing to fetch, so this is no error.
  if (!client) {
    return;
  }
  auto devices = (*client)->WithContext(settings_.start_context).ListDevices();
  // The devices go through this object's own NewDevices, as if CUxD had announced them. A failure
  // is only logged and does not reach the caller of Start.
  if (!devices) {
    kInterconLog.Error("List devices failed on CUxD: {}", devices.error());
  } else if (const auto passed = NewDevices(id, std::move(*devices)); !passed) {
    kInterconLog.Error("Callback for new devices failed: {}", passed.error());
  }
}

// The shared pointer keeps the client alive after the lock is released.
Result<std::shared_ptr<RegisteredClient>> Interconnector::Client(
    std::string_view registration_id) const {
  const auto clients = clients_.RLock();
  const auto entry = clients->find(registration_id);
  if (entry == clients->end()) {
    return Errorf("Unknown interface client ID: {}", registration_id);
  }
  return entry->second;
}

// An unknown ID only causes a warning. The callers forward the callback all the same.
void Interconnector::CallbackReceived(std::string_view interface_id) const {
  if (const auto client = Client(interface_id)) {
    (*client)->CallbackReceived();
  } else {
    kInterconLog.Warning("Callback received for unknown interface ID: {}", interface_id);
  }
}

Result<> Interconnector::Event(std::string_view interface_id, std::string_view address,
                               std::string_view value_key, const any::Value& value) {
  CallbackReceived(interface_id);
  // Both conditions must hold: PONG from "CENTRAL:0" ends here, while PONG from "A:1" or another
  // key from "CENTRAL" goes on. The client has been told of the callback already.
  if (value_key == "PONG" && address.starts_with("CENTRAL")) {
    kInterconLog.Trace("Discarding PONG event");
    return {};
  }
  // What neither JSON nor the CCU's wire can carry would fail every later step, each on its own.
  if (const auto* number = value.As<double>(); number != nullptr && !std::isfinite(*number)) {
    kInterconLog.Warning("Event of {}.{} ignored: Value not finite: {}", address, value_key,
                         text::FormatFloat(*number));
    // Reports success, so the interface process sees no fault for an event that was dropped.
    return {};
  }
  return next_.Event(interface_id, address, value_key, value);
}

Result<> Interconnector::NewDevices(std::string_view interface_id,
                                    DeviceDescriptions descriptions) {
  CallbackReceived(interface_id);
  return next_.NewDevices(interface_id, std::move(descriptions));
}

Result<> Interconnector::DeleteDevices(std::string_view interface_id,
                                       std::vector<std::string> addresses) {
  CallbackReceived(interface_id);
  return next_.DeleteDevices(interface_id, std::move(addresses));
}

Result<> Interconnector::UpdateDevice(std::string_view interface_id, std::string_view address,
                                      std::int64_t hint) {
  CallbackReceived(interface_id);
  return next_.UpdateDevice(interface_id, address, hint);
}

Result<> Interconnector::ReplaceDevice(std::string_view interface_id, std::string_view old_address,
                                       std::string_view new_address) {
  CallbackReceived(interface_id);
  return next_.ReplaceDevice(interface_id, old_address, new_address);
}

Result<> Interconnector::ReaddedDevice(std::string_view interface_id,
                                       std::vector<std::string> addresses) {
  CallbackReceived(interface_id);
  return next_.ReaddedDevice(interface_id, std::move(addresses));
}

}  // namespace ostrel::ccu::itf
