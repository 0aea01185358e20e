#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stop_token>
#include <string>
#include <string_view>

#include "lib/conc/daemon.h"
#include "lib/conc/guarded.h"
#include "lib/net/conn.h"
#include "lib/net/tls.h"
#include "lib/result.h"
#include "mqttbroker/auth/auth.h"
#include "mqttbroker/message/connack.h"
#include "mqttbroker/message/connect.h"
#include "mqttbroker/message/publish.h"
#include "mqttbroker/service/settings.h"
#include "mqttbroker/sessions/manager.h"
#include "mqttbroker/topics/provider.h"

namespace ostrel::mqttbroker::service {

using topics::OnPublishFunc;
using topics::Subscriber;

// The broker, for clients on the network and for publishers and subscribers in this process.
// Thread-safe. No lock is held while a subscriber is called, so that may call anything but Close.
class Server {
 public:
  struct Options {
    std::string authenticator = "mockSuccess";
    std::string sessions_provider = "mem";
    std::string topics_provider = "mem";

    // Of each of a connection's two rings, and so of the longest packet. 0 is 256 KiB.
    std::int64_t buffer_size = 0;
    conc::Clock::duration connect_timeout = kConnectTimeout;
    conc::Clock::duration stall_timeout = kStallTimeout;
  };

  // If one of the three names is not registered by now, every operation fails with that error.
  explicit Server(Options options);
  ~Server() { Close(); }

  // Serves "tcp://host:port" until Close, which is a success even if it has come first.
  Result<> ListenAndServe(std::string_view url);
  Result<> ListenAndServeTLS(std::string_view url, net::TlsConfig tls);

  // The ports that those two have bound; 0 until they have.
  std::uint16_t Port() const { return port_; }
  std::uint16_t PortTLS() const { return port_tls_; }

  // Calls every matching subscriber before it returns, and waits for those that read slowly.
  Result<> Publish(message::PublishMessage msg);

  // The subscriber gets no messages that were retained earlier.
  Result<> Subscribe(std::string_view filter, std::uint8_t qos, const Subscriber& subscriber);
  Result<> Unsubscribe(std::string_view filter, const Subscriber& subscriber);

  // Asks the authenticator again about every open connection, and closes those that it refuses
  // now. Never waits: the asking runs on a thread of the server's own, so the caller may hold what
  // the authenticator needs. A connection whose handshake is under way is asked too.
  void Reauthenticate();

  // Gives the clients until `deadline` to take and acknowledge what has been published so far, of
  // which Close would cut them off. Only the first call waits.
  void Drain(conc::Clock::time_point deadline);

  // Closes the listeners and all connections, which frees every publisher that waits for one. Then
  // waits for their threads, which publish the wills, and empties the stores. From then on the
  // three operations above succeed without doing anything.
  void Close();

 private:
  struct Managers {
    auth::Manager auth;
    std::unique_ptr<sessions::Manager> sessions;
    topics::Manager topics;
  };

  // An open connection as Reauthenticate sees it.
  struct Admitted {
    std::string label;
    auth::Login login;
    std::stop_source revoke;  // Ends the connection.
  };

  static Result<Managers> FindManagers(const Options& options);

  Result<> Serve(std::string_view url, std::optional<net::TlsConfig> tls);
  void HandleConnection(const conc::Context& context, const std::shared_ptr<net::Conn>& conn);
  std::optional<auth::Login> Admit(net::Conn& conn, std::string& bytes,
                                   message::ConnectMessage& connect) const;
  Result<> RunService(const conc::Context& context, const std::shared_ptr<net::Conn>& conn,
                      message::ConnectMessage connect, auth::Login login,
                      std::uint64_t rechecks_before);
  void Refuse(net::Conn& conn, message::ConnackCode code) const;
  void RecheckAll();
  // Whether the connection may stay.
  bool Recheck(Admitted& admitted) const;

  const Options options_;
  const Result<Managers> managers_;
  std::atomic<std::uint16_t> port_ = 0;
  std::atomic<std::uint16_t> port_tls_ = 0;
  std::atomic<conc::Clock::time_point> drain_deadline_;
  std::stop_source drain_;  // Has a callback for each connection.
  std::stop_source quit_;
  conc::Guarded<std::map<std::uint64_t, Admitted>> admitted_;  // By connection.
  // Those begun, so that a handshake can tell that one may have missed it.
  std::atomic<std::uint64_t> rechecks_ = 0;
  std::shared_mutex listening_;  // Shared by the accept loops, so that Close can wait for them.
  conc::DaemonPool connections_;
  std::once_flag close_once_;
  std::atomic<bool> closed_ = false;
};

}  // namespace ostrel::mqttbroker::service
