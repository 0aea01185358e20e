#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "kelo/pv.h"
#include "lib/result.h"
#include "mqttbroker/service/server.h"

namespace ostrel::mqtt {

using mqttbroker::message::PublishMessage;
using mqttbroker::service::OnPublishFunc;

// How a message is published.
struct Delivery {
  std::uint8_t qos = 0;
  bool retain = false;
};

// Keeps a callback subscribed for as long as it lives. A delivery that is under way at its end may
// still call the callback.
class [[nodiscard]] Subscription {
 public:
  Subscription(Subscription&& other) noexcept = default;
  Subscription& operator=(Subscription&& other) = delete;
  ~Subscription();

 private:
  friend class Server;

  Subscription(mqttbroker::service::Server& broker, std::string_view filter,
               mqttbroker::service::Subscriber subscriber)
      : broker_(broker), filter_(filter), subscriber_(std::move(subscriber)) {}

  mqttbroker::service::Server& broker_;
  std::string filter_;
  mqttbroker::service::Subscriber subscriber_;  // Null once moved from.
};

// The service's own broker. Thread-safe, but Start and Stop belong to the owner's thread.
class Server {
 public:
  struct Settings {
    std::string addr;      // "tcp://host:port"; empty for no plain listener.
    std::string addr_tls;  // Likewise for TLS.
    std::string cert_file;
    std::string key_file;
    std::string authenticator;  // Must be registered by now.
    std::int64_t buffer_size = 0;
    std::function<void(Error)> serve_err;  // Hears of a listener that fails. Must not block.
  };

  explicit Server(Settings settings);
  ~Server() { Stop(); }

  void Start();
  void Stop();

  // That of the plain listener, which the broker chooses where the settings give port 0; 0 until it
  // listens.
  std::uint16_t Port() const { return broker_.Port(); }

  // Ends all connections ahead of Stop, and so frees every publisher that waits for one.
  void Abandon() { broker_.Close(); }

  // Closes, soon after, the connections whose login the authenticator refuses now. Never waits, so
  // that the configuration's change listener may call it.
  void Reauthenticate() { broker_.Reauthenticate(); }

  // When these return, every subscriber has been served, however slowly it reads, except that a
  // conc::Deferral of the calling thread holds back the callbacks given to Subscribe.
  Result<> Publish(std::string_view topic, std::string_view payload, Delivery delivery);
  Result<> PublishPV(std::string_view topic, kelo::PV pv, Delivery delivery);

  // The callback runs on the threads of the publishers, and gets no messages retained earlier. The
  // subscription must not outlive the server.
  Result<Subscription> Subscribe(std::string_view filter, std::uint8_t qos, OnPublishFunc callback);

  // The same for a callback that only sends the message to a peer. Like a client on the network it
  // is never held back, and so gets the messages in the order in which they were published.
  Result<Subscription> SubscribePeer(std::string_view filter, std::uint8_t qos, OnPublishFunc send);

 private:
  void Listen(std::string_view name, const std::string& addr, std::function<Result<>()> serve);

  Settings settings_;
  mqttbroker::service::Server broker_;
  std::vector<std::jthread> listeners_;
};

}  // namespace ostrel::mqtt
