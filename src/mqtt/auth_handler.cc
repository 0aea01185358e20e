#include "mqtt/auth_handler.h"

#include <string>

namespace ostrel::mqtt {

using mqttbroker::auth::Login;

Result<Login> AuthHandler::Authenticate(std::string_view user, std::string_view password) const {
  if (store_.RLock()->users.empty()) {
    return Login{.user = std::string(user)};
  }
  const auto found = store_.Authenticate(rtcfg::kEndpointMQTT, user, password);
  if (!found) {
    return mqttbroker::auth::AuthFailure();
  }
  return Login{.user = std::string(user), .proof = found->encrypted_password};
}

Result<> AuthHandler::Recheck(const Login& login) const {
  const auto config = store_.RLock();
  if (config->users.empty()) {
    return {};
  }
  // A hash that a password has matched is never empty.
  if (login.proof.empty()) {
    return Error("it was accepted while no user was configured");
  }
  const auto entry = config->users.find(login.user);
  if (entry == config->users.end()) {
    return Errorf("user {} has been removed", login.user);
  }
  const rtcfg::User& user = entry->second;
  if (!user.active) {
    return Errorf("user {} is inactive", login.user);
  }
  if (!user.MayLogIn(rtcfg::kEndpointMQTT)) {
    return Errorf("user {} may not use MQTT", login.user);
  }
  if (user.encrypted_password != login.proof) {
    return Errorf("the password of user {} has been changed", login.user);
  }
  return {};
}

}  // namespace ostrel::mqtt
