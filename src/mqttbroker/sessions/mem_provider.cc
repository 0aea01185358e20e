/*
 * Creates and finds sessions in a map, handing out shared pointers to the stored objects rather
 * than copies.
 */
#include "mqttbroker/sessions/mem_provider.h"

namespace ostrel::mqttbroker::sessions {

Result<std::shared_ptr<Session>> MemProvider::New(const std::string& key) {
  auto session = std::make_shared<Session>();
  // A session that this displaces lives on while a connection still holds it.
  sessions_.Lock()->insert_or_assign(key, session);
  return session;
}

Result<std::shared_ptr<Session>> MemProvider::Get(const std::string& key) const {
  const auto sessions = sessions_.RLock();
  const auto stored = sessions->find(key);
  if (stored == sessions->end()) {
    return Errorf("store/Get: No session found for key {}", key);
  }
  return stored->second;
}

}  // namespace ostrel::mqttbroker::sessions
