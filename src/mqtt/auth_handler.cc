#include "mqtt/auth_handler.h"

namespace ostrel::mqtt {

Result<> AuthHandler::Authenticate(std::string_view user, std::string_view password) const {
  const bool open = store_.RLock()->users.empty();
  if (open || store_.Authenticate(rtcfg::kEndpointMQTT, user, password)) {
    return {};
  }
  return mqttbroker::auth::AuthFailure();
}

}  // namespace ostrel::mqtt
