#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "lib/conc/context.h"
#include "lib/result.h"

namespace ostrel::http {

struct ClientRequest {
  std::string_view address;  // "host", "host:port", either with "/path" behind it.
  std::string_view content_type;
  std::string_view body;
  size_t response_limit = 0;  // In bytes of the body.
  conc::Clock::duration timeout = std::chrono::seconds(120);
};

struct ClientResponse {
  int status = 0;
  std::string status_text;   // "500 Internal Server Error"
  Result<std::string> body;  // Reading can fail after the status has arrived.
  bool truncated = false;    // Whether the body was cut at the limit.

  bool Successful() const { return status >= 200 && status <= 299; }
};

// Whether Post can send to `address`, which may come from outside: a host with an optional port and
// path. The host is one by net::IsURLHost, an IPv6 address in brackets or, as the port follows the
// last ":", without them. Refuses what would change the request too.
Result<> CheckAddress(std::string_view address);

// Sends one POST, with Content-Length, over a plain connection of its own. Cancelling the context
// ends it at once. Thread-safe.
Result<ClientResponse> Post(const conc::Context& context, const ClientRequest& request);

}  // namespace ostrel::http
