#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "lib/result.h"

// The process-wide registry of authenticators. From the start it holds "mockSuccess", which accepts
// everybody, and "mockFailure", which accepts nobody. Thread-safe.
namespace ostrel::mqttbroker::auth {

// What an authenticator has accepted a client with, so that it can tell later whether it still
// would. It holds no password.
struct Login {
  std::string user;
  std::string proof;  // The authenticator's own record of what the password was checked against.
};

// Decides who may log in. Called on the threads of connecting clients, several at once.
class Authenticator {
 public:
  virtual ~Authenticator() = default;

  // Refuses with AuthFailure().
  virtual Result<Login> Authenticate(std::string_view user, std::string_view password) const = 0;

  // Whether a client that it has accepted with `login` may stay. A refusal says why, and names no
  // secret.
  virtual Result<> Recheck(const Login& login) const = 0;
};

// "auth: Authentication failure"
Error AuthFailure();

using Manager = std::shared_ptr<const Authenticator>;

// Fails for a name that is taken.
Result<> Register(std::string_view name, std::shared_ptr<const Authenticator> authenticator);

Result<Manager> NewManager(std::string_view name);

}  // namespace ostrel::mqttbroker::auth
