#pragma once

#include <utility>

#include "kelo/handler_stats.h"
#include "kelo/server/restricted_service.h"
#include "kelo/server/settings.h"
#include "kelo/service.h"
#include "lib/http/message.h"

namespace ostrel::kelo::server {

// The REST interface to a service, with "/~query" and "/~exgdata" if that is a MetaService too.
// Thread-safe.
class Handler {
 public:
  explicit Handler(Service& service, Settings settings = {})
      : service_(service), settings_(std::move(settings)) {}

  // Process values and histories that `may_access` refuses are answered with 403, in an exchange
  // entry by entry. Properties and queries are open to every client.
  void ServeHTTP(http::ResponseWriter& writer, http::Request& request,
                 const AccessFilter& may_access = {});

  const HandlerStats& Stats() const { return stats_; }

 private:
  Service& service_;
  Settings settings_;
  HandlerStats stats_;
};

}  // namespace ostrel::kelo::server
