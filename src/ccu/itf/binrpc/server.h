#pragma once

#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "ccu/itf/binrpc/wire.h"
#include "ccu/itf/xmlrpc/dispatcher.h"
#include "lib/conc/daemon.h"
#include "lib/net/listener.h"
#include "lib/result.h"

namespace ostrel::ccu::itf::binrpc {

// Serves the methods of a dispatcher, one call per connection and each on a thread of its own.
// Start and Stop belong to the owner's thread.
class Server {
 public:
  // `addr` is "host:port", or ":port" for all addresses. `serve_err` learns if the port breaks.
  Server(const xmlrpc::BasicDispatcher& dispatcher, std::string addr,
         std::function<void(Error)> serve_err, Limits limits = {});

  // Closes the remaining connections and waits for their methods.
  ~Server() { Stop(); }

  Result<> Start();

  // Frees the port. It does not wait for the calls under way, as a method may be held up by
  // something that is stopped later.
  void Stop();

 private:
  void Accept(const conc::Context& context);
  void ServeCall(net::Conn& conn) const;

  const xmlrpc::BasicDispatcher& dispatcher_;
  std::string addr_;
  std::function<void(Error)> serve_err_;
  Limits limits_;
  std::optional<net::Listener> listener_;
  conc::DaemonPool connections_;
  std::jthread acceptor_;
};

}  // namespace ostrel::ccu::itf::binrpc
