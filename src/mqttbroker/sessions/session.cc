/*
 * Holds a client's state behind two locks, one for its identity, topics and retained message, the
 * other for received QoS 2 messages. Init fills the state in once, and the topic methods fail
 * before it; Update adapts the session to a later connection. Will stands apart and builds a
 * message from a CONNECT without touching a session.
 */
#include "mqttbroker/sessions/session.h"

#include <utility>

namespace ostrel::mqttbroker::sessions {
namespace {

Error NotInitialized() { return Error("Session not yet initialized"); }

}  // namespace

Result<> Session::Init(const message::ConnectMessage& connect) {
  const auto state = state_.Lock();
  // Sets the flag and tests its old value under one lock, so a second Init changes nothing.
  if (std::exchange(state->initted, true)) {
    return Error("Session already initialized");
  }
  state->id = connect.ClientID();
  state->clean_session = connect.CleanSession();
  return {};
}

void Session::Update(const message::ConnectMessage& connect) {
  state_.Lock()->clean_session = connect.CleanSession();
  // The first lock is released by now, so the two are never held together.
  pub2in_.Lock()->SetAside();
}

Result<> Session::AddTopic(std::string_view filter, std::uint8_t qos) {
  const auto state = state_.Lock();
  if (!state->initted) {
    return NotInitialized();
  }
  state->topics.insert_or_assign(std::string(filter), qos);
  return {};
}

Result<> Session::RemoveTopic(std::string_view filter) {
  const auto state = state_.Lock();
  if (!state->initted) {
    return NotInitialized();
  }
  state->topics.erase(std::string(filter));
  return {};
}

Result<Session::Filters> Session::Topics() const {
  const auto state = state_.Lock();
  if (!state->initted) {
    return NotInitialized();
  }
  return state->topics;
}

Result<> Session::RetainMessage(const message::PublishMessage& msg) {
  ASSIGN_OR_RETURN(state_.Lock()->retained, msg.Clone());
  return {};
}

std::optional<message::PublishMessage> Will(const message::ConnectMessage& connect) {
  message::PublishMessage will;
  if (!connect.WillFlag() || !will.SetTopic(connect.WillTopic()) ||
      !will.SetQoS(connect.WillQos())) {
    return std::nullopt;
  }
  will.SetPayload(connect.WillMessage());
  will.SetRetain(connect.WillRetain());
  // Gives the result bytes of its own, so that it can outlive `connect`.
  auto clone = will.Clone();
  return clone ? std::optional(std::move(*clone)) : std::nullopt;
}

}  // namespace ostrel::mqttbroker::sessions
