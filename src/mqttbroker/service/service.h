#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "lib/conc/daemon.h"
#include "lib/net/conn.h"
#include "mqttbroker/service/buffer.h"
#include "mqttbroker/service/outbox.h"
#include "mqttbroker/service/processor.h"
#include "mqttbroker/service/subscriptions.h"

namespace ostrel::mqttbroker::service {

// Numbers the connections of the process, on both sides, from 1. Thread-safe.
std::uint64_t NextConnectionID();

// One MQTT connection after its handshake: two rings and three threads. The receiver fills one
// ring and the sender empties the other. The processor is whichever thread calls Run; it alone
// joins the other two and cleans up, however the connection ends. Other threads only use the
// Outbox.
class Service {
 public:
  struct Settings {
    std::uint64_t id = 0;
    std::shared_ptr<net::Conn> conn;
    std::shared_ptr<sessions::Session> session;
    topics::Manager topics;
    std::optional<message::PublishMessage> will;
    std::chrono::seconds keep_alive{};
    std::int64_t buffer_size = 0;
    conc::Clock::duration stall_timeout{};
    Stat in_stat;  // What the handshake has received and sent.
    Stat out_stat;
  };

  static Result<std::unique_ptr<Service>> New(Settings settings);

  // Stops a connection that was started and has not run.
  ~Service() { Stop(); }

  const std::shared_ptr<Outbox>& Out() const { return outbox_; }

  // Subscribes the session's filters, and only then starts the receiver and the sender.
  Result<> Start();

  // Processes packets until the connection ends or the context is cancelled. Then stops, and
  // publishes the will unless the peer has sent a DISCONNECT.
  void Run(const conc::Context& context);

  // Ends every wait on this connection, and so makes Run return soon. Thread-safe, and never waits.
  void Interrupt();

 private:
  Service(Settings settings, std::unique_ptr<Buffer> in, std::unique_ptr<Buffer> out);

  void Receive();

  void Stop();
  void Recovering(const std::function<void()>& work) const;

  const Settings settings_;
  const std::unique_ptr<Buffer> in_;
  const std::shared_ptr<Outbox> outbox_;
  Subscriptions subscriptions_;
  Processor processor_;
  bool stopped_ = false;
  conc::DaemonPool tasks_;
};

}  // namespace ostrel::mqttbroker::service
