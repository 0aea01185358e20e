/*
 * Opens one MQTT connection to a broker and runs it until it ends. Connecting dials, exchanges
 * CONNECT and CONNACK on the caller's thread, picks the session, and then leaves the connection to
 * a service that runs in the client's own pool. Publishing, subscribing and pinging go through the
 * outbox of that service, whose presence also tells that the client has been connected.
 * Subscriptions are entered in a private topic store before the request is sent, and corrected
 * when the SUBACK comes.
 */
#include "mqttbroker/service/client.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "mqttbroker/service/handshake.h"
#include "mqttbroker/service/service.h"
#include "mqttbroker/topics/mem_topics.h"

namespace ostrel::mqttbroker::service {
namespace {

// Keeps the filters that a SUBACK grants, with the QoS granted, drops the others, and collects what
// goes wrong. The session records none: the broker remembers them, and a session resumed with them
// would subscribe its own connection.
Result<> ApplySuback(const message::Message& sent, const message::Message* ack,
                     topics::Provider& topics, const topics::Subscriber& subscriber) {
  // A cast of a null or differently typed message gives null, so a missing acknowledgement ends in
  // the second error.
  const auto* request = dynamic_cast<const message::SubscribeMessage*>(&sent);
  const auto* suback = dynamic_cast<const message::SubackMessage*>(ack);
  if (request == nullptr) {
    return Error("Invalid SubscribeMessage received");
  }
  if (suback == nullptr) {
    return Error("Invalid SubackMessage received");
  }
  const auto& filters = request->Topics();
  const auto& codes = suback->ReturnCodes();
  // Codes belong to filters by position alone. With a different count no pairing can be relied on,
  // so this returns before any subscription is changed.
  if (codes.size() != filters.size()) {
    return Errorf("Incorrect number of return codes received. Expecting {}, got {}", filters.size(),
                  codes.size());
  }
  Result<> outcome;
  for (size_t i = 0; i < filters.size(); ++i) {
    // Failures are chained with the newest first and "<nil>" at the end: if 'x' and 'y' are both
    // refused, the text names 'y', then 'x', then "<nil>".
    const std::string earlier = outcome ? "<nil>" : outcome.error().Message();
    if (codes[i] == message::kQosFailure) {
      // Client::Subscribe has entered the filter before the broker was asked, so a refusal has to
      // take it out again.
      std::ignore = topics.Unsubscribe(filters[i], subscriber);
      outcome = Errorf("Failed to subscribe to '{}'\n{}", filters[i], earlier);
      continue;
    }
    if (const auto granted = topics.Subscribe(filters[i], codes[i], subscriber); !granted) {
      outcome =
          Errorf("Failed to subscribe to '{}' ({})\n{}", filters[i], granted.error(), earlier);
    }
  }
  return outcome;
}

}  // namespace

Client::Client(Options options)
    : options_(std::move(options)), topics_(std::make_shared<topics::MemTopics>()) {}

Result<> Client::Connect(const conc::Context& context, std::string_view url,
                         const message::ConnectMessage& connect, net::Deadline deadline) {
  return Open(context, url, connect, std::nullopt, deadline);
}

Result<> Client::ConnectTLS(const conc::Context& context, std::string_view url,
                            const message::ConnectMessage& connect, const net::TlsConfig& tls,
                            net::Deadline deadline) {
  return Open(context, url, connect, tls, deadline);
}

Result<> Client::Open(const conc::Context& context, std::string_view url,
                      message::ConnectMessage connect, const std::optional<net::TlsConfig>& tls,
                      net::Deadline deadline) {
  // Set only at the end of StartService and never cleared. An attempt that fails before that can
  // thus be followed by another, while a client that was once connected stays used up, even after
  // Disconnect.
  if (outbox_) {
    return Error("service: Client was already connected");
  }
  ASSIGN_OR_RETURN(const std::string_view address, ParseURL(url));
  ASSIGN_OR_RETURN(const std::shared_ptr<net::Conn> conn,
                   net::Dial(context, address, deadline, tls));
  // Closes the connection when the context is cancelled, which ends a read or write that is
  // blocked in the handshake. It lasts until this function returns.
  const net::CloseOnCancel interrupt(context, *conn);

  // Raises a shorter interval, 0 included, to the fallback. The copy of `connect` is changed, so
  // the broker and the service are told the same value.
  connect.SetKeepAlive(std::max(connect.KeepAlive(), kFallbackKeepAlive));
  RETURN_IF_ERROR(WriteMessage(*conn, deadline, connect));
  std::string bytes;
  message::ConnackMessage connack;
  // The wait for the CONNACK has its own limit, counted from when the CONNECT has been written,
  // but never extends the caller's deadline.
  deadline = std::min(deadline, net::After(options_.connect_timeout));
  RETURN_IF_ERROR(ReadMessage(*conn, deadline, bytes, connack));
  if (connack.ReturnCode() != message::ConnackCode::kAccepted) {
    return ToError(connack.ReturnCode());
  }
  return StartService(conn, connect, connack.SessionPresent());
}

Result<> Client::StartService(const std::shared_ptr<net::Conn>& conn,
                              const message::ConnectMessage& connect, bool session_present) {
  // Resuming takes a kept session, a broker that reports one too, a CONNECT without clean session,
  // and the same client ID. If one of these is lacking, a fresh session is used, as the two sides
  // would otherwise disagree about unfinished exchanges.
  if (const auto& kept = options_.session;
      kept && session_present && !connect.CleanSession() && kept->ID() == connect.ClientID()) {
    session_ = kept;
    session_->Update(connect);
  } else {
    session_ = std::make_shared<sessions::Session>();
    RETURN_IF_ERROR(session_->Init(connect));
  }
  // The CONNECT and CONNACK have passed outside the service, so its statistics start with one
  // message in each direction.
  ASSIGN_OR_RETURN(std::shared_ptr<Service> service,
                   Service::New({.id = NextConnectionID(),
                                 .conn = conn,
                                 .session = session_,
                                 .topics = topics_,
                                 .keep_alive = std::chrono::seconds(connect.KeepAlive()),
                                 .buffer_size = options_.buffer_size,
                                 .stall_timeout = options_.stall_timeout,
                                 .in_stat = {.bytes = message::ConnackMessage().Len(), .msgs = 1},
                                 .out_stat = {.bytes = connect.Len(), .msgs = 1}}));
  RETURN_IF_ERROR(service->Start());
  auto outbox = service->Out();
  // Ahead of all that the processor answers.
  for (Pending& pending : std::exchange(pending_, {})) {
    message::SubscribeMessage msg;
    RETURN_IF_ERROR(msg.Decode(pending.bytes));
    RETURN_IF_ERROR(
        SendSubscribe(*outbox, msg, std::move(pending.on_complete), pending.subscriber));
  }
  // The task owns both, so they end with the connection even if nobody calls Disconnect.
  RETURN_IF_ERROR(processor_.Run([topics = topics_, service](const conc::Context& context) {
    service->Run(context);
    topics->Close();  // Frees the callbacks.
  }));
  // Published last, when nothing can fail any more: the other methods take a non-null outbox to
  // mean a running connection.
  outbox_ = std::move(outbox);
  return {};
}

Result<> Client::Publish(const message::PublishMessage& msg, const OnCompleteFunc& on_complete) {
  WakeBatch batch;
  return outbox_ ? outbox_->Publish(msg, on_complete, batch) : NotReady();
}

Result<> Client::Subscribe(message::SubscribeMessage msg, OnCompleteFunc on_complete,
                           OnPublishFunc on_publish) {
  if (!on_publish) {
    return Error("onPublish function is nil. No need to subscribe");
  }
  std::string bytes;
  // Encoded before the topic store is touched, so a message that cannot be encoded leaves no
  // subscription behind.
  if (!outbox_) {
    ASSIGN_OR_RETURN(bytes, msg.Encode());
  }
  // All filters of the request share this one pointer, and ApplySuback later passes the same one
  // to remove or renew them.
  const auto subscriber = std::make_shared<const OnPublishFunc>(std::move(on_publish));
  const auto& filters = msg.Topics();
  for (size_t i = 0; i < filters.size(); ++i) {
    // A filter that this refuses is refused again with the SUBACK, and reported there.
    std::ignore = topics_->Subscribe(filters[i], msg.Qos()[i], subscriber);
  }
  if (!outbox_) {
    pending_.push_back({std::move(bytes), std::move(on_complete), subscriber});
    return {};
  }
  return SendSubscribe(*outbox_, msg, std::move(on_complete), subscriber);
}

Result<> Client::SendSubscribe(Outbox& outbox, message::SubscribeMessage& msg,
                               OnCompleteFunc on_complete, const topics::Subscriber& subscriber) {
  // Holds the topic store and the subscriber itself instead of the client. If the exchange failed,
  // there are no return codes to apply and the failure is passed on; without a completion from the
  // caller, the outcome is the result.
  const OnCompleteFunc on_suback = [topics = topics_, on_complete = std::move(on_complete),
                                    subscriber](const message::Message& sent,
                                                const message::Message* ack, const Result<>& flow) {
    const Result<> outcome = flow ? ApplySuback(sent, ack, *topics, subscriber) : flow;
    return on_complete ? on_complete(sent, ack, outcome) : outcome;
  };
  WakeBatch batch;
  return outbox.Request(msg, Outbox::Queue::kSuback, on_suback, batch);
}

Result<> Client::Ping(const OnCompleteFunc& on_complete) {
  message::PingreqMessage ping;
  WakeBatch batch;
  return outbox_ ? outbox_->Request(ping, Outbox::Queue::kPingack, on_complete, batch) : NotReady();
}

bool Client::Ended() const { return !outbox_ || outbox_->Closed(); }

bool Client::AwaitEnd(conc::Clock::duration timeout) {
  return !outbox_ || processor_.AwaitIdle(timeout);
}

// Does nothing if never connected. Otherwise it queues the DISCONNECT, waits for a limited time
// and then closes the pool, in that order, since closing first would cut off what is queued. The
// outbox is kept because other threads may still be using it, so the call from the destructor goes
// through the same steps again.
void Client::Disconnect() {
  if (!outbox_) {
    return;
  }
  outbox_->Disconnect();
  // The broker gets to close first: a reset from this side could cost it the last packets.
  std::ignore = processor_.AwaitIdle(options_.disconnect_timeout);
  processor_.Close();
}

}  // namespace ostrel::mqttbroker::service
