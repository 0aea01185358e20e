/*
 * Hands each connection a session from a store and drops clean sessions when their connections
 * end. Open and Release hold the store's lock from the look-up to the change, so connections with
 * the same client ID can't get between the two steps. Sessions are shared, so one that has left
 * the store lives on while a connection holds it.
 */
#include "mqttbroker/sessions/manager.h"

#include <unistd.h>

#include <array>

#include "mqttbroker/registry.h"
#include "mqttbroker/sessions/mem_provider.h"

namespace ostrel::mqttbroker::sessions {
namespace {

Registry<Provider>& Providers() {
  static Registry<Provider> registry("session", {{"mem", std::make_shared<MemProvider>()}});
  return registry;
}

// 120 random bits in URL-safe base64. Empty if the system has none to give.
std::string SessionID() {
  constexpr std::string_view kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::array<std::uint8_t, 20> random{};
  std::string id;
  if (::getentropy(random.data(), random.size()) == 0) {
    for (const std::uint8_t byte : random) {
      // The 64 digits divide the 256 byte values evenly, so each is equally likely: 200 % 64 = 8
      // gives 'I'.
      id += kDigits[byte % kDigits.size()];
    }
  }
  return id;
}

}  // namespace

Result<Manager::Opened> Manager::Open(const message::ConnectMessage& connect) {
  const std::string key =
      connect.ClientID().empty() ? SessionID() : std::string(connect.ClientID());
  const auto locked = provider_.Lock();
  Provider& store = **locked;
  // A clean CONNECT passes over a stored session, which New below then replaces.
  if (const auto stored = store.Get(key); stored && !connect.CleanSession()) {
    (*stored)->Update(connect);
    return Opened{.session = *stored, .resumed = true};
  }
  ASSIGN_OR_RETURN(auto session, store.New(key));
  RETURN_IF_ERROR(session->Init(connect));
  return Opened{.session = std::move(session)};
}

void Manager::Release(const Session& session) {
  const std::string key = session.ID();
  const auto locked = provider_.Lock();
  Provider& store = **locked;
  // The address tells this session from a later one under the same key. The flag is read now
  // because a resume may have changed it since Open.
  if (const auto stored = store.Get(key);
      stored && stored->get() == &session && session.CleanSession()) {
    store.Del(key);
  }
}

Result<> Register(std::string_view name, std::shared_ptr<Provider> provider) {
  return Providers().Register(name, std::move(provider));
}

Result<std::unique_ptr<Manager>> NewManager(std::string_view name) {
  ASSIGN_OR_RETURN(auto provider, Providers().Find(name));
  return std::make_unique<Manager>(std::move(provider));
}

}  // namespace ostrel::mqttbroker::sessions
