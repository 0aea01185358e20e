#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "lib/http/message.h"
#include "rtcfg/store.h"

namespace ostrel::main {

// Guards a handler with Basic authentication against the configured users. While none of them is
// active, it lets every request through. Thread-safe.
class HTTPAuthHandler {
 public:
  // Whether the user may reach the process value at a path. Empty while the interface is open.
  using MayAccess = std::function<bool(std::string_view path)>;
  using Handler = std::function<void(http::ResponseWriter&, http::Request&, const MayAccess&)>;

  HTTPAuthHandler(Handler handler, const rtcfg::Store& store, std::string realm);

  void ServeHTTP(http::ResponseWriter& writer, http::Request& request) const;

 private:
  bool IsOpen() const;
  void Challenge(http::ResponseWriter& writer) const;

  Handler handler_;
  const rtcfg::Store& store_;
  std::string realm_;
};

}  // namespace ostrel::main
