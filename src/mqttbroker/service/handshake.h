#pragma once

#include <string>
#include <string_view>

#include "lib/net/conn.h"
#include "lib/result.h"
#include "mqttbroker/message/message.h"

// What both sides do on the bare connection, before it has rings and threads.
namespace ostrel::mqttbroker::service {

// "host:port" of "tcp://host:port".
Result<std::string_view> ParseURL(std::string_view url);

// Reads one packet, and not a byte more, into `bytes` and decodes it into `msg`. Refuses one that
// is longer than any CONNECT can be.
Result<> ReadMessage(net::Conn& conn, net::Deadline deadline, std::string& bytes,
                     message::Message& msg);

Result<> WriteMessage(net::Conn& conn, net::Deadline deadline, message::Message& msg);

}  // namespace ostrel::mqttbroker::service
