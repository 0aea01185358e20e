#include "mqtt/bridge.h"

#include <forward_list>
#include <tuple>
#include <utility>

#include "lib/conc/daemon.h"
#include "lib/scope_exit.h"
#include "lib/text/strings.h"
#include "mqtt/log.h"

namespace ostrel::mqtt {
namespace {

namespace message = mqttbroker::message;
using mqttbroker::service::OnCompleteFunc;

constexpr std::uint8_t kProtocolLevel = 4;
constexpr std::uint16_t kKeepAliveSeconds = 60;

// Refers to the settings.
message::ConnectMessage NewConnect(const rtcfg::MQTTBridge& settings) {
  message::ConnectMessage connect;
  connect.SetCleanSession(settings.clean_session);
  std::ignore = connect.SetClientID(settings.client_id);  // One that is refused is left out.
  connect.SetPassword(settings.password);
  connect.SetUsername(settings.username);
  std::ignore = connect.SetVersion(kProtocolLevel);
  connect.SetKeepAlive(kKeepAliveSeconds);
  return connect;
}

std::string SwapPrefix(std::string_view topic, std::string_view from, std::string_view to) {
  return fmt::format("{}{}", to, text::TrimPrefix(topic, from));
}

void TraceMessage(std::string_view kind, const PublishMessage& msg) {
  kBridgeLog.Trace("{} message on topic {} with retain {}, QoS {} and payload {}", kind,
                   msg.Topic(), msg.Retain(), msg.QoS(), msg.Payload());
}

OnCompleteFunc LogFailureOf(std::string activity) {
  return [activity = std::move(activity)](const auto& /*sent*/, const auto* /*ack*/,
                                          const Result<>& outcome) {
    if (!outcome) {
      kBridgeLog.Error("{} failed: {}", activity, outcome.error());
    }
    return Result<>();
  };
}

void SendOutgoing(mqttbroker::service::Client& client, const std::string& topic,
                  PublishMessage msg) {
  static const OnCompleteFunc on_complete = LogFailureOf("Publishing on remote topic");
  if (const auto renamed = msg.SetTopic(topic); !renamed) {
    kBridgeLog.Error("Invalid remote topic {}: {}", topic, renamed.error());
    return;
  }
  kBridgeLog.Trace("Publishing on remote topic {}: {}", topic, msg.Payload());
  // The end of the connection is reported once, and not for every message that meets it.
  if (const auto sent = client.Publish(msg, on_complete); !sent && !client.Ended()) {
    kBridgeLog.Error("Publishing message on remote topic {} failed: {}", topic, sent.error());
  }
}

}  // namespace

Bridge::Bridge(Server& embedded_server, rtcfg::MQTTBridge settings, BridgePeriods periods)
    : embedded_server_(embedded_server), settings_(std::move(settings)), periods_(periods) {}

void Bridge::Start() {
  if (settings_.enable) {
    *task_.Lock() = conc::DaemonFunc(std::bind_front(&Bridge::Run, this));
  }
}

void Bridge::Run(const conc::Context& context) {
  kBridgeLog.Info("Starting MQTT bridge");
  do {
    conc::RunGuarded([&] {
      if (const auto ended = RunClient(context); !ended && !context.IsDone()) {
        kBridgeLog.Error("{}", ended.error());
      }
    });
  } while (context.Sleep(periods_.retry));
  kBridgeLog.Debug("Stopping MQTT bridge");
}

Result<> Bridge::RunClient(const conc::Context& context) {
  // Shared with the outgoing callbacks, which may still be running after their unsubscription.
  const auto client = std::make_shared<Client>(
      Client::Options{.buffer_size = settings_.buffer_size, .session = kept_session_});
  // Before connecting, so that nothing is lost that a session kept by the remote broker sends at
  // once.
  for (const rtcfg::MQTTSharedTopic& topic : settings_.incoming) {
    RETURN_IF_ERROR(SubscribeIncoming(*client, topic));
  }
  RETURN_IF_ERROR(Connect(context, *client));
  const ScopeExit disconnect([&] { client->Disconnect(); });
  // Sending waits while the remote broker does not read, and a stop must not wait with it.
  const std::stop_callback interrupt(context.Done(), [&] { client->Disconnect(); });
  if (!settings_.clean_session) {
    kept_session_ = client->Session();
  }

  std::forward_list<Subscription> outgoing;  // The last one ends first.
  for (const rtcfg::MQTTSharedTopic& topic : settings_.outgoing) {
    ASSIGN_OR_RETURN(Subscription subscription, SubscribeOutgoing(client, topic));
    outgoing.push_front(std::move(subscription));
  }
  while (true) {
    kBridgeLog.Trace("Sending ping");
    if (const auto sent = client->Ping(); !sent) {
      return Errorf("Ping failed: {}", sent.error());
    }
    if (client->AwaitEnd(periods_.ping)) {
      return context.IsDone() ? Result<>()
                              : Errorf("Connection to {} on address {} lost", RemoteKind(), URL());
    }
  }
}

std::string_view Bridge::RemoteKind() const {
  return settings_.use_tls ? "secure MQTT server" : "MQTT server";
}

std::string Bridge::URL() const {
  return fmt::format("tcp://{}:{}", settings_.address, settings_.port);
}

Result<> Bridge::Connect(const conc::Context& context, Client& client) const {
  const std::string url = URL();
  const std::string_view server = RemoteKind();
  const message::ConnectMessage connect = NewConnect(settings_);
  kBridgeLog.Debug("Connecting to {} on {} with client ID {}", server, url, connect.ClientID());

  Result<> connected;
  if (!settings_.use_tls) {
    connected = client.Connect(context, url, connect);
  } else if (const auto tls =
                 net::TlsConfig::ForClient(settings_.ca_cert_file, settings_.insecure)) {
    connected = client.ConnectTLS(context, url, connect, *tls);
  } else {
    return Errorf("Loading of CA certificates from file {} failed: {}", settings_.ca_cert_file,
                  tls.error());
  }
  if (!connected) {
    return Errorf("Connecting to {} on address {} failed: {}", server, url, connected.error());
  }
  return {};
}

Result<> Bridge::SubscribeIncoming(Client& client, const rtcfg::MQTTSharedTopic& topic) {
  const std::string filter = topic.remote_prefix + topic.pattern;
  message::SubscribeMessage request;
  if (const auto added = request.AddTopic(filter, topic.qos); !added) {
    return Errorf("Adding remote topic {} failed: {}", filter, added.error());
  }
  const auto on_publish = [this, &topic](const PublishMessage& msg) {
    TraceMessage("Incoming remote", msg);
    const std::string local = SwapPrefix(msg.Topic(), topic.remote_prefix, topic.local_prefix);
    const auto sent = embedded_server_.Publish(local, msg.Payload(), {msg.QoS(), msg.Retain()});
    if (!sent) {
      kBridgeLog.Error("Publishing message on local topic {} failed: {}", local, sent.error());
    }
    return Result<>();
  };
  const std::string activity = "Subscribing remote topic " + filter;
  if (const auto sent = client.Subscribe(request, LogFailureOf(activity), on_publish); !sent) {
    return Errorf("{} failed: {}", activity, sent.error());
  }
  return {};
}

Result<Subscription> Bridge::SubscribeOutgoing(const std::shared_ptr<Client>& client,
                                               const rtcfg::MQTTSharedTopic& topic) {
  const std::string filter = topic.local_prefix + topic.pattern;
  auto subscription =
      embedded_server_.SubscribePeer(filter, topic.qos, [client, topic](const PublishMessage& msg) {
        TraceMessage("Outgoing local", msg);
        SendOutgoing(*client, SwapPrefix(msg.Topic(), topic.local_prefix, topic.remote_prefix),
                     msg);
        return Result<>();
      });
  if (!subscription) {
    return Errorf("Subscribing outgoing local topic {} failed: {}", filter, subscription.error());
  }
  return subscription;
}

}  // namespace ostrel::mqtt
