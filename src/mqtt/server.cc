#include "mqtt/server.h"

#include <chrono>
#include <memory>
#include <tuple>

#include "kelo/encoding/encode.h"
#include "lib/conc/daemon.h"
#include "lib/conc/deferral.h"
#include "mqtt/log.h"
#include "mqttbroker/message/wire.h"

namespace ostrel::mqtt {
namespace {

constexpr std::chrono::seconds kDrainTime{1};

Result<> CallOrDefer(const mqttbroker::service::Subscriber& callback, const PublishMessage& msg) {
  if (!conc::Deferral::Active()) {
    return (*callback)(msg);
  }
  ASSIGN_OR_RETURN(const PublishMessage kept, msg.Clone());
  conc::Deferral::Defer(msg.Topic(), [callback, kept] {
    if (const auto delivered = (*callback)(kept); !delivered) {
      kLog.Warning("{}", delivered.error());
    }
  });
  return {};
}

}  // namespace

Subscription::~Subscription() {
  if (subscriber_) {
    std::ignore = broker_.Unsubscribe(filter_, subscriber_);
  }
}

Server::Server(Settings settings)
    : settings_(std::move(settings)),
      broker_({.authenticator = settings_.authenticator, .buffer_size = settings_.buffer_size}) {}

void Server::Start() {
  Listen("MQTT", settings_.addr, [this] { return broker_.ListenAndServe(settings_.addr); });
  Listen("Secure MQTT", settings_.addr_tls, [this]() -> Result<> {
    ASSIGN_OR_RETURN(auto tls, net::TlsConfig::ForServer(settings_.cert_file, settings_.key_file));
    return broker_.ListenAndServeTLS(settings_.addr_tls, std::move(tls));
  });
}

void Server::Stop() {
  if (!listeners_.empty()) {
    kLog.Debug("Stopping MQTT server");
  }
  broker_.Drain(conc::Clock::now() + kDrainTime);
  broker_.Close();
  listeners_.clear();
}

Result<> Server::Publish(std::string_view topic, std::string_view payload, Delivery delivery) {
  kLog.Trace("Publishing {}: {}", topic, payload);
  PublishMessage msg;
  if (const auto set = msg.SetTopic(topic); !set) {
    return Errorf("Invalid topic: {}", set.error());
  }
  // No subscriber could be sent it.
  if (topic.size() > mqttbroker::message::kMaxStringLength) {
    return Errorf("Invalid topic: {} bytes, more than {}", topic.size(),
                  mqttbroker::message::kMaxStringLength);
  }
  if (const auto set = msg.SetQoS(delivery.qos); !set) {
    return Errorf("Invalid QoS: {}", set.error());
  }
  msg.SetRetain(delivery.retain);
  msg.SetPayload(payload);
  if (const auto published = broker_.Publish(std::move(msg)); !published) {
    return Errorf("Publish failed: {}", published.error());
  }
  return {};
}

Result<> Server::PublishPV(std::string_view topic, kelo::PV pv, Delivery delivery) {
  ASSIGN_OR_RETURN(const std::string payload, kelo::encoding::PVToBytes(std::move(pv)));
  return Publish(topic, payload, delivery);
}

Result<Subscription> Server::Subscribe(std::string_view filter, std::uint8_t qos,
                                       OnPublishFunc callback) {
  return SubscribePeer(
      filter, qos,
      std::bind_front(CallOrDefer, std::make_shared<const OnPublishFunc>(std::move(callback))));
}

Result<Subscription> Server::SubscribePeer(std::string_view filter, std::uint8_t qos,
                                           OnPublishFunc send) {
  auto subscriber = std::make_shared<const OnPublishFunc>(std::move(send));
  RETURN_IF_ERROR(broker_.Subscribe(filter, qos, subscriber));
  return Subscription(broker_, filter, std::move(subscriber));
}

void Server::Listen(std::string_view name, const std::string& addr,
                    std::function<Result<>()> serve) {
  if (addr.empty()) {
    return;
  }
  kLog.Info("Starting {} listener on address {}", name, addr);
  listeners_.push_back(
      conc::DaemonFunc([this, name, serve = std::move(serve)](const conc::Context&) {
        if (const auto served = serve(); !served && settings_.serve_err) {
          settings_.serve_err(Errorf("Running {} server failed: {}", name, served.error()));
        }
      }));
}

}  // namespace ostrel::mqtt
