#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "lib/fs/descriptor.h"
#include "lib/result.h"

namespace ostrel::net {

using Deadline = std::chrono::steady_clock::time_point;

inline constexpr Deadline kNoDeadline = Deadline::max();

inline Deadline After(std::chrono::steady_clock::duration duration) {
  return std::chrono::steady_clock::now() + duration;
}

// The details of errors that callers tell apart.
enum class Failure {
  kEndOfStream,  // "EOF": the peer will send no more.
  kClosed,       // "use of closed network connection": this side has called Close.
  kTimeout,      // "i/o timeout"
};

Error ToError(Failure failure);

class TlsSession;

// A blocking TCP or TLS connection. One thread may read while another writes, and any thread may
// close it.
class Conn {
 public:
  // Takes a connected socket. `tls` is null for plain TCP.
  Conn(fs::Descriptor socket, std::string remote_addr, std::unique_ptr<TlsSession> tls);
  ~Conn();

  // Completes the TLS handshake, which otherwise the first read or write does. Nothing for TCP.
  Result<> Handshake(Deadline deadline);

  // Waits for at least one byte, so `buffer` must have room. The end of the stream is an error.
  Result<size_t> Read(std::span<char> buffer, Deadline deadline);

  // Waits until at least one byte is taken. With a deadline in the past it never waits, but under
  // TLS the next write after a time-out must begin with the same bytes.
  Result<size_t> WriteSome(std::string_view bytes, Deadline deadline);

  // Writes all of `bytes`.
  Result<> Write(std::string_view bytes, Deadline deadline);

  // Ends the stream that the peer reads; reading goes on. For the writing thread.
  void CloseWrite();

  // Makes every read and write, also one that is waiting, fail with Failure::kClosed.
  void Close();

  // "host:port" of the peer.
  const std::string& RemoteAddr() const { return remote_addr_; }

  bool Secure() const { return tls_ != nullptr; }

 private:
  // Repeats `attempt` until it is through, waiting for the socket in between.
  template <typename Attempt>
  Result<size_t> Complete(Deadline deadline, const Attempt& attempt);

  fs::Descriptor socket_;  // Open until destruction, so that no waiter meets a reused number.
  std::string remote_addr_;
  std::unique_ptr<TlsSession> tls_;
  std::atomic<bool> closed_ = false;
};

}  // namespace ostrel::net
