/*
 * Upgrades a request to a web socket, dials the broker and copies bytes both ways until one side
 * ends. The handler's own thread carries client to broker, and a pool task carries broker to
 * client. Whichever loop ends first closes both connections, which gets the other out of its read.
 * The handler therefore returns only after both loops have ended.
 */
#include "mqttbroker/service/websocket_handler.h"

#include <array>
#include <cstdint>
#include <utility>

#include <fmt/format.h>

#include "lib/conc/daemon.h"
#include "lib/net/dial.h"
#include "lib/scope_exit.h"
#include "lib/websocket/conn.h"
#include "lib/websocket/upgrade.h"
#include "mqttbroker/service/log.h"

namespace ostrel::mqttbroker::service {
namespace {

// Web socket messages do not follow packet borders here: a packet of 2500 bytes takes at least
// three writes. The read has no deadline, so an idle client stays connected until a Close.
void RelayToClient(net::Conn& broker, websocket::Conn& client) {
  std::array<char, 1024> buffer{};
  while (const auto size = broker.Read(buffer, net::kNoDeadline)) {
    if (!client.Write({buffer.data(), *size})) {
      return;
    }
  }
}

void RelayToBroker(websocket::Conn& client, net::Conn& broker, std::string_view remote_addr) {
  while (const auto piece = client.Read()) {
    // Looks at the first piece only, to warn once for each message. The bytes are relayed all the
    // same.
    if (piece->first && !piece->binary) {
      kLog.Warning("Non binary websocket message received from {}", remote_addr);
    }
    if (piece->bytes.empty() || !broker.Write(piece->bytes, net::kNoDeadline)) {
      return;
    }
  }
}

Result<> Relay(websocket::Conn& client, std::uint16_t port, std::string_view remote_addr) {
  if (port == 0) {
    return Error("the broker does not listen");
  }
  ASSIGN_OR_RETURN(const auto broker, net::Dial({}, fmt::format(":{}", port)));
  const auto close_both = [&] {
    client.Close();
    broker->Close();
  };
  conc::DaemonPool relay;
  // Destroyed before `relay`, as it is declared after it. In the other order the pool would wait
  // for a task that sits in a read without a deadline.
  const ScopeExit close(close_both);  // Before the pool waits.
  RETURN_IF_ERROR(relay.Run([&](const conc::Context&) {
    // Wakes RelayToBroker from its read of the client when the broker's side ends first.
    const ScopeExit close_too(close_both);
    RelayToClient(*broker, client);
  }));
  RelayToBroker(client, *broker, remote_addr);
  return {};
}

}  // namespace

void WebsocketHandler::operator()(http::ResponseWriter& writer, http::Request& request) const {
  auto upgraded = websocket::Upgrade(writer, request, "mqtt");
  if (!upgraded) {
    kLog.Debug("Upgrade to websocket failed (remote {}): {}", request.remote_addr,
               upgraded.error());
    return;
  }
  kLog.Debug("Websocket connection from {}", request.remote_addr);
  websocket::Conn client(std::move(*upgraded), stall_timeout);
  // Asked once, so that the log names the port that was dialled.
  const std::uint16_t broker_port = port();
  if (const auto relayed = Relay(client, broker_port, request.remote_addr); !relayed) {
    kLog.Error("Connecting websocket to :{} failed: {}", broker_port, relayed.error());
    // Relay may fail before its own closing guard exists, as when the port is 0 or the dial fails.
    client.Close();
  }
  kLog.Trace("Closing websocket connection from {}", request.remote_addr);
}

}  // namespace ostrel::mqttbroker::service
