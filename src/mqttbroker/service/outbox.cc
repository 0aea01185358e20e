/*
 * Passes the packets of many threads through one ring to a connection. Writers encode into the
 * ring under the writer's lock, and Send drains it to the connection. Packets that expect an
 * answer are entered in in_flight_ first, and their writers wait when it has no room; the
 * processor puts its own into the backlog instead and sends them on as acknowledgements arrive.
 * Close ends all of this: it sets closed_, then closes the ring and in_flight_, so that waiting
 * writers come back and fail.
 */
#include "mqttbroker/service/outbox.h"

#include <chrono>
#include <thread>
#include <tuple>
#include <utility>

#include "lib/scope_exit.h"
#include "mqttbroker/message/signals.h"
#include "mqttbroker/service/handshake.h"
#include "mqttbroker/service/log.h"
#include "mqttbroker/sessions/ackqueue.h"

namespace ostrel::mqttbroker::service {
namespace {

// What a packet in the backlog is taken to cost beside its bytes, so that a flood of small ones is
// bounded too.
constexpr size_t kBacklogEntryCost = 128;
constexpr size_t kMaxBacklogBytes = sessions::Ackqueue::kMaxBytes;

// For QoS 1 or 2 alone; callers send QoS 0 another way, as it waits in no queue.
Outbox::Queue QueueFor(const message::PublishMessage& msg) {
  return msg.QoS() == 1 ? Outbox::Queue::kPub1ack : Outbox::Queue::kPub2out;
}

}  // namespace

Error NotReady() { return Error("service: buffer is not ready"); }

Outbox::Outbox(std::string label, std::shared_ptr<net::Conn> conn, std::unique_ptr<Buffer> out,
               conc::Clock::duration stall_timeout, Stat sent)
    : label_(std::move(label)),
      conn_(std::move(conn)),
      out_(std::move(out)),
      stall_timeout_(stall_timeout),
      writer_(Writer{.stat = sent}) {}

// A free lock is taken without a flush, which keeps the usual case cheap. The contended path calls
// shared_from_this, so an Outbox must be owned by a shared_ptr.
auto Outbox::LockWriter(WakeBatch& batch) {
  auto writer = writer_.TryLock();
  if (!writer) {
    batch.Flush();  // The holder may be waiting for room.
    writer.lock();
    // Publishers that took turns packet by packet would spend their time waking each other.
    batch.Keep(shared_from_this(), *writer.mutex());
  }
  return writer;
}

std::unique_lock<std::recursive_mutex> Outbox::Reserve(WakeBatch& batch) {
  // release() gives up the guard without unlocking, and adopt_lock takes over the mutex as it is,
  // so no other thread gets in between. The mutex is recursive, which lets the caller lock it
  // again in Write or Publish.
  return {*LockWriter(batch).release(), std::adopt_lock};
}

Result<> Outbox::CheckOpen() const {
  if (!closed_) {
    return {};
  }
  // stopped_ just picks the error. Without closed_ it has no effect here.
  return stopped_ ? NotReady() : net::ToError(net::Failure::kEndOfStream);
}

// The caller holds the writer's lock, as the ring takes one producer at a time. If 100 bytes are
// needed and the region has only 60 before the ring's end, the packet is encoded in outtmp and
// copied in by Write; otherwise it is encoded in place and committed.
Result<> Outbox::Put(Writer& writer, message::Message& msg, WakeBatch& batch,
                     const auto& before_commit) {
  const size_t length = msg.Len();
  ASSIGN_OR_RETURN(const std::span<char> region, out_->WriteWait(length, batch));
  const bool wraps = region.size() < length;
  if (wraps) {
    writer.outtmp.resize(length);
  }
  RETURN_IF_ERROR(msg.Encode(wraps ? writer.outtmp : region));
  // The last point at which the packet can be given up: nothing is committed yet, so if this fails
  // the peer sees none of it.
  RETURN_IF_ERROR(before_commit());
  if (wraps) {
    RETURN_IF_ERROR(out_->Write(writer.outtmp, batch));
  } else {
    out_->WriteCommit(length, batch);
  }
  writer.stat.Count(length);
  return {};
}

Result<> Outbox::Write(message::Message& msg, WakeBatch& batch) {
  RETURN_IF_ERROR(CheckOpen());
  // The temporary guard lives until the end of the full expression, so all of Put runs under the
  // lock.
  return Put(*LockWriter(batch), msg, batch, [] { return Result<>(); });
}

std::optional<Result<>> Outbox::TryEnqueue(Writer& writer, message::Message& msg, Queue queue,
                                           const sessions::OnCompleteFunc& on_complete,
                                           WakeBatch& batch, bool from_backlog) {
  // The entry is made before the peer can see the packet, and so before its acknowledgement.
  const auto enter = [&] { return in_flight_.Wait(queue, msg, on_complete); };
  // A ping carries no packet identifier, so it skips FreeID and the check for room.
  if (queue == Queue::kPingack) {
    return Put(writer, msg, batch, enter);
  }
  // The identifier is chosen and entered under one hold of the writer's lock, so no other writer
  // can pick the same one in between.
  if (const auto id = in_flight_.FreeID(queue, msg.Len(), from_backlog)) {
    msg.SetPacketID(*id);
    return Put(writer, msg, batch, enter);
  }
  return std::nullopt;
}

Result<> Outbox::Enqueue(message::Message& msg, Queue queue,
                         const sessions::OnCompleteFunc& on_complete, WakeBatch& batch) {
  // Room that AwaitRoom has seen may be taken by another writer before the lock is back, so each
  // round checks everything anew.
  while (true) {
    RETURN_IF_ERROR(CheckOpen());
    auto writer = LockWriter(batch);
    if (auto sent = TryEnqueue(*writer, msg, queue, on_complete, batch)) {
      return *sent;
    }
    writer.unlock();  // The processor needs it on its way to the acknowledgements.
    // The sender may still have to be woken for earlier packets of this batch, and the peer cannot
    // acknowledge what it has not received.
    batch.Flush();
    if (!in_flight_.AwaitRoom(queue, msg.Len(), stall_timeout_)) {
      // No return is needed: Abort sets closed_, and CheckOpen ends the next round with an error.
      Abort("Too many unacknowledged messages");
    }
  }
}

Result<> Outbox::Request(message::Message& msg, Queue queue,
                         const sessions::OnCompleteFunc& on_complete, WakeBatch& batch) {
  if (auto sent = Enqueue(msg, queue, on_complete, batch); !sent) {
    return SendingFailed(msg, sent.error());
  }
  return {};
}

Result<> Outbox::Publish(message::PublishMessage msg, const sessions::OnCompleteFunc& on_complete,
                         WakeBatch& batch) {
  // The flag belongs to the hop on which the message came in; this is a first sending to this
  // peer.
  msg.SetDup(false);
  if (msg.QoS() != 0) {
    return Request(msg, QueueFor(msg), on_complete, batch);
  }
  if (auto sent = Write(msg, batch); !sent) {
    return SendingFailed(msg, sent.error());
  }
  if (!on_complete) {
    return {};
  }
  batch.Flush();
  // Nothing acknowledges QoS 0, so the callback gets a null acknowledgement.
  return on_complete(msg, nullptr, {});
}

Result<> Outbox::PublishFromProcessor(message::PublishMessage msg, WakeBatch& batch) {
  if (msg.QoS() == 0) {
    return Publish(std::move(msg), nullptr, batch);
  }
  msg.SetDup(false);
  auto sent = CheckOpen();
  if (sent) {
    auto writer = LockWriter(batch);
    auto enqueued = TryEnqueue(*writer, msg, QueueFor(msg), nullptr, batch);
    // Deferred under the same lock that found no room, so no other writer's packet can slip in
    // ahead of it.
    sent = enqueued ? *enqueued : Defer(*writer, msg);
  }
  return sent ? sent : SendingFailed(msg, sent.error());
}

Result<> Outbox::Defer(Writer& writer, const message::PublishMessage& msg) {
  // A packet of 872 bytes counts as 1000. SendBacklog has to subtract the same sum.
  const size_t cost = msg.Len() + kBacklogEntryCost;
  if (writer.backlog_bytes + cost > kMaxBacklogBytes) {
    Abort("Too many unacknowledged messages");
    return net::ToError(net::Failure::kEndOfStream);
  }
  // The backlog outlives this call, while the input bytes behind `msg` may be given back to the
  // ring once the processor is done with the packet.
  ASSIGN_OR_RETURN(auto kept, msg.Clone());
  writer.backlog.push_back(std::move(kept));
  writer.backlog_bytes += cost;
  in_flight_.SetBacklogged(true);
  return {};
}

void Outbox::SendBacklog(WakeBatch& batch) {
  // Spares the lock after acknowledgements that find no backlog.
  if (!in_flight_.Backlogged()) {
    return;
  }
  auto writer = LockWriter(batch);
  auto& backlog = writer->backlog;
  while (!backlog.empty()) {
    message::PublishMessage& next = backlog.front();
    // Taken before TryEnqueue, which changes the message by giving it an identifier.
    const size_t cost = next.Len() + kBacklogEntryCost;
    const auto sent = TryEnqueue(*writer, next, QueueFor(next), nullptr, batch, true);
    if (!sent) {
      return;  // The next acknowledgement makes room.
    }
    if (!*sent) {
      // Reported before the clear, since `next` refers into the backlog. The rest is dropped, as
      // it would meet the same end.
      ReportDeliveryFailure(SendingFailed(next, sent->error()));
      backlog.clear();
      break;
    }
    writer->backlog_bytes -= cost;
    backlog.pop_front();
  }
  // Reached with an empty backlog on both ways out of the loop. The return above leaves the mark
  // set, since packets still wait.
  writer->backlog_bytes = 0;
  in_flight_.SetBacklogged(false);
}

void Outbox::ReportDeliveryFailure(const Error& error) {
  // exchange returns the old value, so of several threads that fail together exactly one logs.
  if (!failed_.exchange(true)) {
    kLog.Error("({}) Error publishing message: {}", label_, error);
  }
}

Error Outbox::SendingFailed(const message::Message& msg, const Error& cause) const {
  return Errorf("({}) Error sending {} message: {}", label_, msg.Name(), cause);
}

void Outbox::Send() {
  // However the sending ends, nobody drains the ring afterwards, so writers must fail rather than
  // wait for room.
  const ScopeExit close([this] { Close(); });
  const auto sent = out_->WriteTo([this](std::string_view bytes) {
    // The deadline is set anew for each write, so a slow peer is kept as long as each write makes
    // progress in time.
    return conn_->WriteSome(bytes, net::After(stall_timeout_));
  });
  if (sent) {
    // The ring only ever holds whole packets, so none is half sent.
    if (message::DisconnectMessage goodbye; disconnecting_) {
      std::ignore = WriteMessage(*conn_, net::After(stall_timeout_), goodbye);
    }
  } else if (sent.error().Is(net::Failure::kTimeout)) {
    Abort("Peer has stopped reading");
  } else if (!IsEOF(sent.error())) {
    kLog.Warning("({}) Writing to connection failed: {}", label_, sent.error());
    conn_->Close();  // Ends the receiver too, and so the connection.
  }
}

void Outbox::AwaitDelivered(conc::Clock::time_point deadline) const {
  // Polls, as this happens once in a process's life, and a signal would cost every packet.
  while (!closed_ && (out_->Len() > 0 || !in_flight_.Empty()) && conc::Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void Outbox::Close() {
  // Set before the two calls below, so that a writer they wake finds it in CheckOpen.
  closed_ = true;
  out_->Close();
  in_flight_.Close();
}

void Outbox::Disconnect() {
  // Must precede Close, because the sender looks at it as soon as the closed ring is drained.
  disconnecting_ = true;
  Close();
}

void Outbox::Abort(std::string_view reason) {
  kLog.Warning("({}) {}, closing connection to {}", label_, reason, conn_->RemoteAddr());
  // Closed before the ring, so that a sender stuck in a write comes back, and what is left in the
  // ring is not sent.
  conn_->Close();
  Close();
}

}  // namespace ostrel::mqttbroker::service
