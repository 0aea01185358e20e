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

  Result<> Authenticate(std::string_view user, std::string_view password) const override;

 private:
  const rtcfg::Store& store_;
};

}  // namespace ostrel::mqtt
