#pragma once

#include <memory>
#include <vector>

#include "mqttbroker/service/outbox.h"
#include "mqttbroker/topics/provider.h"

// The way of a message from the topic tree to its subscribers.
namespace ostrel::mqttbroker::service {

// A subscriber that sends what it receives to the peer of a connection.
topics::Subscriber NewPeerSubscriber(std::shared_ptr<Outbox> outbox);

// If `msg` has the RETAIN flag: stores or deletes the retained message, and clears the flag.
Result<> ApplyRetain(topics::Provider& topics, message::PublishMessage& msg);

// Calls each subscriber of `msg` with the QoS due to it, and logs its error. Fails if they cannot
// be looked up. `scratch` only spares an allocation, and is left empty. `home` is the outbox of the
// connection whose processor calls this, if one does.
Result<> Deliver(const topics::Provider& topics, const message::PublishMessage& msg,
                 std::vector<topics::Subscription>& scratch, WakeBatch& batch,
                 const Outbox* home = nullptr);

}  // namespace ostrel::mqttbroker::service
