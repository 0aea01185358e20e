#pragma once

#include <string>
#include <vector>

#include "lib/http/message.h"

namespace ostrel::http {

struct CorsPolicy {
  std::vector<std::string> methods;
  std::vector<std::string> headers;  // Beyond Accept, Accept-Language, Content-Language and Origin.
  std::vector<std::string> origins;  // None, or "*" among them, allows every origin.
  bool allow_credentials = false;
};

// Tells browsers which other sites may use `next`. It answers their preflight requests itself,
// since those carry no login.
Handler WithCors(CorsPolicy policy, Handler next);

}  // namespace ostrel::http
