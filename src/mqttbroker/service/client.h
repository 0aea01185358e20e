#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/conc/daemon.h"
#include "lib/net/dial.h"
#include "lib/result.h"
#include "mqttbroker/message/connect.h"
#include "mqttbroker/message/publish.h"
#include "mqttbroker/message/subscribe.h"
#include "mqttbroker/service/settings.h"
#include "mqttbroker/sessions/session.h"
#include "mqttbroker/topics/provider.h"

namespace ostrel::mqttbroker::service {

class Outbox;

using sessions::OnCompleteFunc;
using topics::OnPublishFunc;

// One connection to another broker; it is never reopened. Connecting and disconnecting belong to
// the owner's thread. Once connected, any thread may publish, subscribe and ping, also during and
// after Disconnect. Callbacks run on the connection's own thread.
class Client {
 public:
  struct Options {
    std::int64_t buffer_size = 0;  // Of each of the two rings; 0 is 256 KiB.
    conc::Clock::duration connect_timeout = kConnectTimeout;
    conc::Clock::duration stall_timeout = kStallTimeout;
    conc::Clock::duration disconnect_timeout = std::chrono::seconds(1);

    // That of an earlier connection with the same CONNECT, which goes on where the broker has kept
    // its side too: a QoS 2 message received before is delivered when the broker releases it.
    std::shared_ptr<sessions::Session> session;
  };

  explicit Client(Options options);
  ~Client() { Disconnect(); }

  // Both take "tcp://host:port". The context and the deadline cover dialling, TLS, CONNECT and
  // CONNACK, and nothing later. A refusal has its ConnackCode as the detail.
  Result<> Connect(const conc::Context& context, std::string_view url,
                   const message::ConnectMessage& connect,
                   net::Deadline deadline = net::After(net::kDialTimeout));
  Result<> ConnectTLS(const conc::Context& context, std::string_view url,
                      const message::ConnectMessage& connect, const net::TlsConfig& tls,
                      net::Deadline deadline = net::After(net::kDialTimeout));

  // These three wait while the broker is slow to read, and fail once the connection has ended. A
  // completion is called when the acknowledgement comes, if it does, and for QoS 0 at once.
  Result<> Publish(const message::PublishMessage& msg, const OnCompleteFunc& on_complete = nullptr);
  Result<> Ping(const OnCompleteFunc& on_complete = nullptr);

  // `on_publish` receives what comes on the filters from now on, also before the SUBACK, as a
  // broker that has kept the session sends at once; a filter that the SUBACK refuses is dropped.
  // Called before Connect, the SUBSCRIBE goes out as soon as the broker has accepted the CONNECT,
  // and the subscriber misses nothing that the broker sends.
  Result<> Subscribe(message::SubscribeMessage msg, OnCompleteFunc on_complete,
                     OnPublishFunc on_publish);

  // Whether the connection has ended, or never began. Never waits.
  bool Ended() const;

  // Waits for the end of a connection for at most `timeout`, and tells whether it has ended.
  [[nodiscard]] bool AwaitEnd(conc::Clock::duration timeout);

  // The session of the connection, once connected.
  const std::shared_ptr<sessions::Session>& Session() const { return session_; }

  // Sends what is queued and a DISCONNECT, as far as the broker takes them within the time-out, and
  // closes the connection. Waits for a callback that is running, so none may call it, or be left
  // as the last owner of a client that is still connected.
  void Disconnect();

 private:
  Result<> Open(const conc::Context& context, std::string_view url, message::ConnectMessage connect,
                const std::optional<net::TlsConfig>& tls, net::Deadline deadline);
  Result<> StartService(const std::shared_ptr<net::Conn>& conn,
                        const message::ConnectMessage& connect, bool session_present);
  Result<> SendSubscribe(Outbox& outbox, message::SubscribeMessage& msg, OnCompleteFunc on_complete,
                         const topics::Subscriber& subscriber);

  // A SUBSCRIBE that waits for the connection.
  struct Pending {
    std::string bytes;
    OnCompleteFunc on_complete;
    topics::Subscriber subscriber;
  };

  const Options options_;
  std::shared_ptr<sessions::Session> session_;
  const topics::Manager topics_;  // Private to this connection.
  std::vector<Pending> pending_;
  std::shared_ptr<Outbox> outbox_;  // Null until connected.
  conc::DaemonPool processor_;
};

}  // namespace ostrel::mqttbroker::service
