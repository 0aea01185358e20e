#pragma once

#include <forward_list>
#include <string_view>

#include "kelo/service.h"
#include "mqtt/adapter.h"
#include "mqtt/server.h"

namespace ostrel::mqtt {

// Turns messages on the set and get topics into writes and reads of the tree, on the thread of
// their publisher. The broker logs what fails. Start and Stop belong to the owner's thread.
class KeloBridge {
 public:
  KeloBridge(Server& server, kelo::Service& service);

  void Start();
  void Stop();

 private:
  // Serves "<collection>/set/<device>/<channel>/<parameter>".
  void SubscribeDevices(std::string_view collection);

  Server& server_;
  kelo::Service& service_;
  std::forward_list<Subscription> subscriptions_;  // The last one ends first.
  Adapter sys_var_adapter_;
  Adapter prg_adapter_;
};

}  // namespace ostrel::mqtt
