#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "lib/conc/guarded.h"
#include "lib/http/message.h"
#include "lib/result.h"

namespace ostrel::http {

// Chooses a handler by the path of a request. Thread-safe: paths may be added while it serves.
class Mux {
 public:
  // A pattern that ends in "/" takes all paths below it that no longer pattern takes; any other
  // takes just itself. Fails for one that is taken or does not begin with "/".
  Result<> Handle(std::string_view pattern, Handler handler);

  void ServeHTTP(ResponseWriter& writer, Request& request) const;

 private:
  // Entries are never removed, so the handler stays valid. Null if no pattern fits.
  const Handler* Find(std::string_view path) const;

  conc::SharedGuarded<std::map<std::string, Handler, std::less<>>> handlers_;
};

}  // namespace ostrel::http
