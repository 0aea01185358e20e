#pragma once

#include <condition_variable>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelo/service.h"
#include "lib/conc/context.h"
#include "lib/conc/guarded.h"
#include "mqtt/read_backs.h"
#include "mqtt/server.h"

namespace ostrel::mqtt {

// Serves the items of one collection of the tree on the topics "<collection>/set/<item>" and
// "<collection>/get/<item>", and answers on "<collection>/status/<item>". Start and Stop belong to
// the owner's thread.
class Adapter {
 public:
  // With `read_back`, a set message is answered that much later like a get message.
  Adapter(Server& server, kelo::Service& service, std::string collection,
          std::optional<conc::Clock::duration> read_back);
  ~Adapter() { Stop(); }

  void Start();

  // Waits for the messages that are being handled; later ones are ignored.
  void Stop();

 private:
  struct Handlers {
    int running = 0;
    bool quit = false;
  };

  using Handler = Result<> (Adapter::*)(std::string_view id, const PublishMessage&);

  void Subscribe(std::string_view verb, Handler handler);
  bool Enter();
  void Exit();

  Result<> OnSet(std::string_view id, const PublishMessage& msg);
  Result<> OnGet(std::string_view id, const PublishMessage& msg);
  void ReadBack(std::string_view id);

  std::string Path(std::string_view id) const;
  std::string StatusTopic(std::string_view id) const;

  Server& server_;
  kelo::Service& service_;
  std::string collection_;
  conc::Guarded<Handlers> handlers_;
  std::condition_variable handler_ended_;
  std::optional<ReadBacks> read_backs_;
  std::vector<Subscription> subscriptions_;
};

}  // namespace ostrel::mqtt
