#pragma once

#include <chrono>
#include <stop_token>

#include "lib/conc/context.h"
#include "lib/conc/daemon.h"
#include "lib/http/message.h"
#include "lib/net/listener.h"
#include "lib/result.h"

namespace ostrel::http {

struct Timeouts {
  conc::Clock::duration head = std::chrono::seconds(30);   // For a TLS handshake or a begun head.
  conc::Clock::duration stall = std::chrono::seconds(60);  // For a body that makes no progress.
};

// Serves HTTP/1.0 and 1.1 with a thread per connection: handlers block on the CCU, which calls back
// meanwhile, so a fixed number of threads would deadlock. Idle connections stay open. Destruction
// closes all connections and waits for their handlers.
class Server {
 public:
  // Every answer carries `always`, in place of fields of the same names that a handler sets, also
  // one that the server makes itself.
  explicit Server(Handler handler, Timeouts timeouts = {}, Headers always = {});

  // Accepts connections until the context is cancelled. It must have returned before Shutdown.
  Result<> Serve(const conc::Context& context, net::Listener& listener);

  // Closes idle and upgraded connections and lets running requests finish. Fails if those take
  // longer than `timeout`, and leaves them running.
  Result<> Shutdown(conc::Clock::duration timeout);

 private:
  Handler handler_;
  Timeouts timeouts_;
  Headers always_;
  std::stop_source draining_;
  conc::DaemonPool connections_;
};

}  // namespace ostrel::http
