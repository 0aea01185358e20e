#pragma once

#include <cstdint>
#include <functional>

#include "lib/conc/context.h"
#include "lib/http/message.h"
#include "mqttbroker/service/settings.h"

namespace ostrel::mqttbroker::service {

// An http::Handler that carries MQTT over web sockets, by relaying each one to the broker's plain
// port. A relay ends with either of its connections, and so with either server.
struct WebsocketHandler {
  void operator()(http::ResponseWriter& writer, http::Request& request) const;

  // Asked for each connection, as a broker may choose its port only when it listens: the broker's
  // plain port on this machine, or 0 while it does not listen.
  std::function<std::uint16_t()> port;
  conc::Clock::duration stall_timeout = kStallTimeout;
};

}  // namespace ostrel::mqttbroker::service
