/*
 * Keeps authenticators by name in one registry for the whole process, to which Register adds and
 * from which NewManager hands out the shared instance.
 */
#include "mqttbroker/auth/auth.h"

#include <utility>

#include "mqttbroker/registry.h"

namespace ostrel::mqttbroker::auth {
namespace {

class MockAuthenticator final : public Authenticator {
 public:
  explicit MockAuthenticator(bool accepts) : accepts_(accepts) {}

  Result<Login> Authenticate(std::string_view user, std::string_view /*password*/) const override {
    if (!accepts_) {
      return AuthFailure();
    }
    // `proof` stays empty, since no password is checked.
    return Login{.user = std::string(user)};
  }

  Result<> Recheck(const Login& /*login*/) const override {
    return accepts_ ? Result<>() : AuthFailure();
  }

 private:
  bool accepts_;
};

Registry<const Authenticator>& Authenticators() {
  // Built on first use, which C++ lets happen only once even with several threads, so a Register
  // call during static initialisation finds the two mocks in place.
  static Registry<const Authenticator> registry(
      "auth", {{"mockSuccess", std::make_shared<MockAuthenticator>(true)},
               {"mockFailure", std::make_shared<MockAuthenticator>(false)}});
  return registry;
}

}  // namespace

Error AuthFailure() { return Error("auth: Authentication failure"); }

Result<> Register(std::string_view name, std::shared_ptr<const Authenticator> authenticator) {
  return Authenticators().Register(name, std::move(authenticator));
}

Result<Manager> NewManager(std::string_view name) { return Authenticators().Find(name); }

}  // namespace ostrel::mqttbroker::auth
