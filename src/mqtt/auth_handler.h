#pragma once

#include <string_view>

#include "mqttbroker/auth/auth.h"
#include "rtcfg/store.h"

namespace ostrel::mqtt {

// Checks the broker's clients against the configured users. While there are none at all, active or
// not, it accepts everybody. Thread-safe.
class AuthHandler final : public mqttbroker::auth::Authenticator {
 public:
  explicit AuthHandler(const rtcfg::Store& store) : store_(store) {}

  // The proof is the hash that the password matched; empty for a client accepted unchecked.
  Result<mqttbroker::auth::Login> Authenticate(std::string_view user,
                                               std::string_view password) const override;

  // Refuses a client whose user is gone, inactive or no longer allowed MQTT, or has another hash
  // now (also one of the same password set anew), and, once there are users, one that has been
  // accepted unchecked. Takes the store's read lock.
  Result<> Recheck(const mqttbroker::auth::Login& login) const override;

 private:
  const rtcfg::Store& store_;
};

}  // namespace ostrel::mqtt
