#pragma once

#include <string>

#include "lib/conc/context.h"
#include "lib/http/message.h"
#include "mqttbroker/service/settings.h"

namespace ostrel::mqttbroker::service {

// An http::Handler that carries MQTT over web sockets, by relaying each one to the broker's plain
// port. A relay ends with either of its connections, and so with either server.
struct WebsocketHandler {
  void operator()(http::ResponseWriter& writer, http::Request& request) const;

  std::string addr;  // "host:port", where an empty host is this machine.
  conc::Clock::duration stall_timeout = kStallTimeout;
};

}  // namespace ostrel::mqttbroker::service
