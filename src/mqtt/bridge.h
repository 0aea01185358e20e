#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "lib/conc/context.h"
#include "lib/conc/guarded.h"
#include "mqtt/server.h"
#include "mqttbroker/service/client.h"
#include "rtcfg/config.h"

namespace ostrel::mqtt {

struct BridgePeriods {
  conc::Clock::duration ping = std::chrono::seconds(60);
  conc::Clock::duration retry = std::chrono::seconds(60);  // From the end of a connection.
};

// Stays connected to a remote broker as its client, and copies the messages of the configured
// topics to and from it. No message crosses with the RETAIN flag, and loops are not detected. For
// its owner's thread.
class Bridge {
 public:
  Bridge(Server& embedded_server, rtcfg::MQTTBridge settings, BridgePeriods periods = {});

  // Does nothing unless the settings enable the bridge.
  void Start();

  // Thread-safe. Frees the publishers that wait for the remote broker.
  void Stop() { *task_.Lock() = {}; }

 private:
  using Client = mqttbroker::service::Client;

  void Run(const conc::Context& context);

  // One connection, until it ends or the context is cancelled.
  Result<> RunClient(const conc::Context& context);
  std::string_view RemoteKind() const;
  std::string URL() const;
  Result<> Connect(const conc::Context& context, Client& client) const;
  Result<> SubscribeIncoming(Client& client, const rtcfg::MQTTSharedTopic& topic);
  Result<Subscription> SubscribeOutgoing(const std::shared_ptr<Client>& client,
                                         const rtcfg::MQTTSharedTopic& topic);

  Server& embedded_server_;
  const rtcfg::MQTTBridge settings_;
  BridgePeriods periods_;
  std::shared_ptr<mqttbroker::sessions::Session> kept_session_;  // Of the last connection.
  conc::Guarded<std::jthread> task_;
};

}  // namespace ostrel::mqtt
