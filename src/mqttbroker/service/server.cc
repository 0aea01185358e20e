/*
 * Accepts MQTT connections and carries each from handshake to end, next to the publish and
 * subscribe calls of the process itself. An accept loop hands a connection to HandleConnection,
 * where Admit reads the CONNECT and asks the authenticator, and RunService then opens the session
 * and blocks while the service runs. Logins of open connections sit in admitted_, through which
 * RecheckAll can end them from another thread. Close depends on its order: the accept loops go
 * first, then the connections, then the stores that those were using.
 */
#include "mqttbroker/service/server.h"

#include <tuple>
#include <utility>
#include <vector>

#include "lib/net/listener.h"
#include "lib/scope_exit.h"
#include "lib/text/unicode.h"
#include "mqttbroker/service/delivery.h"
#include "mqttbroker/service/handshake.h"
#include "mqttbroker/service/log.h"
#include "mqttbroker/service/service.h"

namespace ostrel::mqttbroker::service {

using message::ConnackCode;

// Reads options_, not the moved-from parameter, so options_ must stay declared before managers_ in
// the class.
Server::Server(Options options) : options_(std::move(options)), managers_(FindManagers(options_)) {}

Result<Server::Managers> Server::FindManagers(const Options& options) {
  Managers managers;
  ASSIGN_OR_RETURN(managers.auth, auth::NewManager(options.authenticator));
  ASSIGN_OR_RETURN(managers.sessions, sessions::NewManager(options.sessions_provider));
  ASSIGN_OR_RETURN(managers.topics, topics::NewManager(options.topics_provider));
  return managers;
}

Result<> Server::ListenAndServe(std::string_view url) { return Serve(url, std::nullopt); }

Result<> Server::ListenAndServeTLS(std::string_view url, net::TlsConfig tls) {
  return Serve(url, std::move(tls));
}

Result<> Server::Serve(std::string_view url, std::optional<net::TlsConfig> tls) {
  if (!managers_) {
    return managers_.error();
  }
  // Held for as long as the accept loop runs, and taken before quit_ is checked: Close requests
  // the stop first and then takes this lock alone, so it either waits for this loop or the loop
  // sees the stop here.
  const std::shared_lock listening(listening_);
  if (quit_.stop_requested()) {
    return {};
  }
  const bool secure = tls.has_value();
  ASSIGN_OR_RETURN(const std::string_view address, ParseURL(url));
  ASSIGN_OR_RETURN(auto listener, net::Listener::Listen(address, std::move(tls)));
  (secure ? port_tls_ : port_) = listener.Port();
  kLog.Trace("Listening for {}MQTT connections", secure ? "Secure " : "");
  return listener.Serve(quit_.get_token(), connections_,
                        std::bind_front(&Server::HandleConnection, this),
                        [](const Error& error) { kLog.Warning("Accept error: {}", error); });
}

void Server::HandleConnection(const conc::Context& context,
                              const std::shared_ptr<net::Conn>& conn) {
  const ScopeExit close([&] { conn->Close(); });
  kLog.Trace("Client {} is connecting", conn->RemoteAddr());
  std::string bytes;
  message::ConnectMessage connect;
  // Must be read before the authenticator is asked. Read afterwards, it would hide a recheck that
  // began in between.
  const std::uint64_t rechecks_before = rechecks_;
  auto login = Admit(*conn, bytes, connect);
  if (!login) {
    return;
  }
  if (const auto served = RunService(context, conn, connect, std::move(*login), rechecks_before);
      !served) {
    kLog.Error("({}) Starting of connection failed: {}", connect.ClientID(), served.error());
  }
}

std::optional<auth::Login> Server::Admit(net::Conn& conn, std::string& bytes,
                                         message::ConnectMessage& connect) const {
  if (auto read = ReadMessage(conn, net::After(options_.connect_timeout), bytes, connect); !read) {
    kLog.Warning("Decoding of connect message failed: {}", read.error());
    // Only errors that carry a CONNACK code are answered; after others, such as a first packet
    // that is no CONNECT, the connection closes in silence.
    if (const auto* code = read.error().As<ConnackCode>()) {
      Refuse(conn, *code);
    }
    return std::nullopt;
  }
  kLog.Trace("({}) Authenticating user: {}", connect.ClientID(), connect.Username());
  auto login = managers_->auth->Authenticate(connect.Username(), connect.Password());
  if (!login) {
    kLog.Warning("({}) Authentication of user {} failed: {}", connect.ClientID(),
                 connect.Username(), login.error());
    Refuse(conn, ConnackCode::kBadUsernameOrPassword);
    return std::nullopt;
  }
  return std::move(*login);
}

void Server::Refuse(net::Conn& conn, ConnackCode code) const {
  message::ConnackMessage connack(code);
  // The outcome does not matter, as the caller gives the connection up either way; the time limit
  // keeps a peer that does not read from holding the thread.
  std::ignore = WriteMessage(conn, net::After(options_.connect_timeout), connack);
}

Result<> Server::RunService(const conc::Context& context, const std::shared_ptr<net::Conn>& conn,
                            message::ConnectMessage connect, auth::Login login,
                            std::uint64_t rechecks_before) {
  const std::uint16_t keep_alive = connect.KeepAlive();
  Service::Settings settings{
      .id = NextConnectionID(),
      .conn = conn,
      .topics = managers_->topics,
      .will = sessions::Will(connect),
      .keep_alive = std::chrono::seconds(keep_alive != 0 ? keep_alive : kFallbackKeepAlive),
      .buffer_size = options_.buffer_size,
      .stall_timeout = options_.stall_timeout,
      .in_stat = {.bytes = connect.Len(), .msgs = 1}};
  // Kept apart because settings is moved into the service, while the cleanup and the callbacks
  // below still need the number.
  const std::uint64_t id = settings.id;
  const std::string made_up_id = fmt::format("internalclient{}", id);
  if (connect.ClientID().empty()) {
    RETURN_IF_ERROR(connect.SetClientID(made_up_id));
  }
  Admitted admitted{.label = fmt::format("{}/{}", id, connect.ClientID()),
                    .login = std::move(login)};
  // The map gets a copy, but copies of a stop_source share one stop state, so a request made
  // through the map's entry or RecheckAll's copy reaches the revoked callback below.
  admitted_.Lock()->emplace(id, admitted);
  const ScopeExit forget([&] { admitted_.Lock()->erase(id); });
  // A recheck that has begun since the authenticator was asked may have missed this connection.
  if (rechecks_ != rechecks_before && !Recheck(admitted)) {
    Refuse(*conn, ConnackCode::kBadUsernameOrPassword);
    return {};
  }
  ASSIGN_OR_RETURN(const auto opened, managers_->sessions->Open(connect));
  // Declared before the service, so that it runs after the service is destroyed and no longer uses
  // the session.
  const ScopeExit release([&] { managers_->sessions->Release(*opened.session); });
  settings.session = opened.session;
  ASSIGN_OR_RETURN(const auto service, Service::New(std::move(settings)));

  // The CONNACK is first in the ring but leaves it only after Start, so a client that has it misses
  // nothing for its resumed subscriptions, and one for which no thread is left never gets it.
  message::ConnackMessage connack;
  connack.SetSessionPresent(opened.resumed);
  WakeBatch batch;
  RETURN_IF_ERROR(service->Out()->Write(connack, batch));
  RETURN_IF_ERROR(service->Start());
  kLog.Debug("({}) Connection established", service->Out()->Label());

  const std::stop_callback stopping(context.Done(),
                                    [id] { kLog.Trace("Stopping service: {}", id); });
  // Runs inside Drain on the caller's thread, or right here if Drain has come first. Drain thus
  // goes through the connections one after the other, but all share one deadline. Leaving this
  // scope waits for a callback that is still running elsewhere, so the service outlives it.
  const std::stop_callback draining(drain_.get_token(),
                                    [&] { service->Out()->AwaitDelivered(drain_deadline_); });
  // Runs at once if the login has been refused meanwhile.
  const std::stop_callback revoked(admitted.revoke.get_token(), [&] { service->Interrupt(); });
  service->Run(context);
  return {};
}

void Server::Reauthenticate() {
  if (!managers_) {
    return;
  }
  if (const auto started = connections_.Run([this](const conc::Context&) { RecheckAll(); });
      !started) {
    kLog.Error("Checking the logins of the open connections failed: {}", started.error());
  }
}

void Server::RecheckAll() {
  // Counted before the map is copied: a handshake that enters the map too late for the copy then
  // sees the new count in RunService and asks for itself. With the two swapped, it could be missed
  // by both.
  ++rechecks_;
  std::vector<Admitted> open;
  {
    const auto admitted = admitted_.Lock();
    for (const auto& [id, connection] : *admitted) {
      open.push_back(connection);
    }
  }
  // Without the lock, which a connection that ends takes, and with which the authenticator has no
  // business.
  for (Admitted& admitted : open) {
    Recheck(admitted);
  }
}

bool Server::Recheck(Admitted& admitted) const {
  if (admitted.revoke.stop_requested()) {
    return false;
  }
  const auto kept = managers_->auth->Recheck(admitted.login);
  // request_stop is true for the first request only, so a connection that both RecheckAll and its
  // own handshake find refused is logged once.
  if (!kept && admitted.revoke.request_stop()) {
    kLog.Info("({}) Closing connection, as its login is refused now: {}", admitted.label,
              kept.error());
  }
  return kept.has_value();
}

Result<> Server::Publish(message::PublishMessage msg) {
  if (!managers_) {
    return managers_.error();
  }
  if (closed_) {
    return {};
  }
  if (const auto retained = ApplyRetain(*managers_->topics, msg); !retained) {
    kLog.Warning("Un-/Retaining of message failed: {}", retained.error());
  }
  std::vector<topics::Subscription> subs;
  WakeBatch batch;
  return Deliver(*managers_->topics, msg, subs, batch);
}

Result<> Server::Subscribe(std::string_view filter, std::uint8_t qos,
                           const Subscriber& subscriber) {
  kLog.Debug("Subscribing topic {} with QoS {} for callback {}", text::Quote(filter), qos,
             fmt::ptr(subscriber));
  if (!managers_) {
    return managers_.error();
  }
  if (!closed_) {
    RETURN_IF_ERROR(managers_->topics->Subscribe(filter, qos, subscriber));
  }
  return {};
}

Result<> Server::Unsubscribe(std::string_view filter, const Subscriber& subscriber) {
  kLog.Debug("Unsubscribing topic {} for callback {}", text::Quote(filter), fmt::ptr(subscriber));
  if (!managers_) {
    return managers_.error();
  }
  // The store takes null for all subscribers of the filter, the network's clients included.
  return closed_ || !subscriber ? Result<>() : managers_->topics->Unsubscribe(filter, subscriber);
}

void Server::Drain(conc::Clock::time_point deadline) {
  // Stored first, as the callbacks that request_stop runs read it.
  drain_deadline_ = deadline;
  drain_.request_stop();
}

void Server::Close() {
  std::call_once(close_once_, [this] {
    quit_.request_stop();
    { const std::scoped_lock no_loop_left(listening_); }
    // No accept loop is left by now to add a connection. Running services still use both stores,
    // so these close only afterwards.
    connections_.Close();
    closed_ = true;
    if (managers_) {
      managers_->sessions->Close();
      managers_->topics->Close();
    }
  });
}

}  // namespace ostrel::mqttbroker::service
