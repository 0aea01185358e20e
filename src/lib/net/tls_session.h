#pragma once

#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "lib/net/socket.h"
#include "lib/net/tls.h"
#include "lib/result.h"

struct ssl_st;

namespace ostrel::net {

// TLS on one socket, which it makes non-blocking. Thread-safe: OpenSSL allows one call at a time,
// so each runs under a mutex, and none waits for the socket.
class TlsSession {
 public:
  static Result<std::unique_ptr<TlsSession>> Accept(const TlsConfig& config, int fd);
  static Result<std::unique_ptr<TlsSession>> Connect(const TlsConfig& config, int fd,
                                                     const std::string& host);

  explicit TlsSession(const TlsConfig& config);
  ~TlsSession();

  Result<Progress> Handshake();
  Result<Progress> Read(std::span<char> buffer);
  Result<Progress> Write(std::string_view bytes);

  // Tells the peer that no more will come, if the socket takes that at once.
  void Shutdown();

 private:
  Result<> Attach(int fd);

  template <typename Call>
  Result<Progress> Attempt(const Call& call);

  std::mutex mutex_;
  ssl_st* ssl_;
  bool broken_ = false;
};

}  // namespace ostrel::net
