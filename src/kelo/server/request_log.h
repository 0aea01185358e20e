#pragma once

#include <string_view>

#include "lib/http/message.h"
#include "lib/result.h"

namespace ostrel::kelo::server {

// Logs the course of one request without ever showing a password or its hash. A text that may hold
// one is withheld whole, and so is everything later in that request, which could quote it. Refers
// to the request and its body.
class RequestLog {
 public:
  explicit RequestLog(const http::Request& request) : request_(request) {}

  void Arrived() const;
  void Received(std::string_view body);
  void Succeeded(int status, std::string_view body) const;
  void Failed(const Error& error) const;

 private:
  std::string_view Screen(std::string_view text) const;

  const http::Request& request_;
  std::string_view body_;
};

}  // namespace ostrel::kelo::server
