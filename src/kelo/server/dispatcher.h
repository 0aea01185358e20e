#pragma once

#include <string>
#include <string_view>

#include "kelo/meta_service.h"
#include "kelo/server/restricted_service.h"
#include "kelo/server/settings.h"
#include "kelo/service.h"
#include "lib/http/message.h"
#include "lib/result.h"

namespace ostrel::kelo::server {

struct Reply {
  int status = 0;
  std::string body;
  std::string_view content_type = "application/json";
};

// Turns one request into one operation of a service. Refers to all that it is given.
class Dispatcher {
 public:
  Dispatcher(Service& service, const Settings& settings, const AccessFilter& may_access,
             const http::Request& request, std::string_view body)
      : service_(service),
        restricted_(service, may_access),
        settings_(settings),
        request_(request),
        body_(body) {}

  // `path` is the escaped path of the request without the URL prefix.
  Result<Reply> Serve(std::string_view path);

 private:
  Result<Reply> ServePV(std::string_view path);
  Result<Reply> ServeHistory(std::string_view path);
  Result<Reply> ServeQuery(std::string_view path);
  Result<Reply> ServeExgData(std::string_view path);
  Result<Reply> ServeProperties(std::string_view path);

  // Fails unless the request has `method`, is directed at the root and the service offers it.
  Result<> CheckMetaRequest(std::string_view name, std::string_view method,
                            std::string_view path) const;

  MetaService* Meta() const { return dynamic_cast<MetaService*>(&service_); }

  // Fails for a browser's request unless the browser shows that a page of this origin or a trusted
  // one made it, or none did.
  Result<> CheckPageMayWrite() const;

  // The first value of a query parameter, or the empty text.
  std::string Parameter(std::string_view name) const;

  Service& service_;
  RestrictedService restricted_;  // The only way to process values and histories.
  const Settings& settings_;
  const http::Request& request_;
  std::string_view body_;
};

}  // namespace ostrel::kelo::server
