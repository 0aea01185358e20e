/*
 * Carries one MQTT connection from its first subscriptions to its will. Receive fills `in_` from
 * the connection, `processor_` works through it on the thread that calls Run, and what is to be
 * sent leaves through `outbox_`, which a second task drains. Start comes before Run. Both Run and
 * the destructor end in Stop, which closes whatever the tasks may be waiting on before it joins
 * them.
 */
#include "mqttbroker/service/service.h"

#include <atomic>
#include <exception>
#include <utility>

#include "mqttbroker/service/log.h"

namespace ostrel::mqttbroker::service {

std::uint64_t NextConnectionID() {
  static std::atomic<std::uint64_t> counter = 0;
  return ++counter;
}

Result<std::unique_ptr<Service>> Service::New(Settings settings) {
  ASSIGN_OR_RETURN(auto in, Buffer::New(settings.buffer_size));
  ASSIGN_OR_RETURN(auto out, Buffer::New(settings.buffer_size));
  // The constructor is private, so make_unique cannot reach it. It cannot return an Error either,
  // which is why the buffers are made beforehand.
  return std::unique_ptr<Service>(new Service(std::move(settings), std::move(in), std::move(out)));
}

// Members are initialised in the order of their declaration. The later ones read `settings_`, as
// the parameter has been moved from by then.
Service::Service(Settings settings, std::unique_ptr<Buffer> in, std::unique_ptr<Buffer> out)
    : settings_(std::move(settings)),
      in_(std::move(in)),
      outbox_(std::make_shared<Outbox>(fmt::format("{}/{}", settings_.id, settings_.session->ID()),
                                       settings_.conn, std::move(out), settings_.stall_timeout,
                                       settings_.out_stat)),
      subscriptions_(outbox_, *settings_.session, *settings_.topics),
      processor_(*in_, *outbox_, subscriptions_, *settings_.session, *settings_.topics,
                 settings_.in_stat) {}

Result<> Service::Start() {
  RETURN_IF_ERROR(subscriptions_.Resume());
  RETURN_IF_ERROR(tasks_.Run([this](const conc::Context&) { Recovering([this] { Receive(); }); }));
  return tasks_.Run([this](const conc::Context&) { Recovering([this] { outbox_->Send(); }); });
}

void Service::Run(const conc::Context& context) {
  {
    // If the context is cancelled already, the callback runs right here. Leaving the block
    // unregisters it, and waits for one that is still running on another thread.
    const std::stop_callback interrupt(context.Done(), [this] { Interrupt(); });
    Recovering([&] { processor_.Run(context); });
  }
  Recovering([this] {
    Stop();
    if (settings_.will && !processor_.SawDisconnect()) {
      kLog.Warning("({}) Connection unexpectedly closed, sending Will message", outbox_->Label());
      processor_.PublishWill(*settings_.will);
    }
  });
}

void Service::Receive() {
  // Converted before the division, since 5 s then give 7500 ms and not 7 s. The deadline is
  // computed anew for each read.
  const auto patience = std::chrono::milliseconds(settings_.keep_alive) * 3 / 2;
  const Error error = in_->ReadFrom(
      [&](std::span<char> room) { return settings_.conn->Read(room, net::After(patience)); });
  if (!IsEOF(error)) {
    kLog.Warning("({}) Reading from connection failed: {}", outbox_->Label(), error);
  }
}

void Service::Interrupt() {
  settings_.conn->Close();
  in_->Close();
  outbox_->Close();
}

void Service::Stop() {
  if (std::exchange(stopped_, true)) {
    return;
  }
  const std::string& label = outbox_->Label();
  kLog.Trace("({}) Closing connection", label);
  // First, so that fewer deliveries meet a closed connection.
  Recovering([this] { subscriptions_.Suspend(); });
  // Without this, the join below could wait for a task that is blocked on the connection or on a
  // ring.
  Interrupt();
  tasks_.Close();
  outbox_->MarkStopped();
  const Stat received = processor_.Received();
  const Stat sent = outbox_->Sent();
  kLog.Debug("({}) Received {} bytes in {} messages", label, received.bytes, received.msgs);
  kLog.Debug("({}) Sent {} bytes in {} messages", label, sent.bytes, sent.msgs);
}

// An exception ends as a log line, so that Run still gets to Stop after the processor has thrown.
void Service::Recovering(const std::function<void()>& work) const {
  try {
    work();
  } catch (const std::exception& exception) {
    kLog.Error("({}) Recovering from panic: {}", outbox_->Label(), exception.what());
  }
}

}  // namespace ostrel::mqttbroker::service
