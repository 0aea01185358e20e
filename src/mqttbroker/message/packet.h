#pragma once

#include <variant>

#include "mqttbroker/message/connack.h"
#include "mqttbroker/message/connect.h"
#include "mqttbroker/message/publish.h"
#include "mqttbroker/message/signals.h"
#include "mqttbroker/message/subscribe.h"

namespace ostrel::mqttbroker::message {

// A packet of any kind, in the order of their types.
using Packet =
    std::variant<ConnectMessage, ConnackMessage, PublishMessage, PubackMessage, PubrecMessage,
                 PubrelMessage, PubcompMessage, SubscribeMessage, SubackMessage, UnsubscribeMessage,
                 UnsubackMessage, PingreqMessage, PingrespMessage, DisconnectMessage>;

// An empty packet.
Result<Packet> New(Type type);

// The packet that `buf` holds, of whatever kind. It refers into `buf`.
Result<Packet> Decode(std::string_view buf);

inline const Message& AsMessage(const Packet& packet) {
  return std::visit([](const Message& msg) -> const Message& { return msg; }, packet);
}

}  // namespace ostrel::mqttbroker::message
