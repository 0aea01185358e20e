/*
 * Runs every blocking read, write and handshake of a connection through one loop, Complete, which
 * makes an attempt and, while that names poll events to wait for, waits for the socket and tries
 * again. For plain TCP the attempts are recv and send, whose results Transferred translates; for
 * TLS they are calls of the session. Close sets closed_ before it shuts the socket down, so a
 * thread woken by it finds the flag.
 */
#include "lib/net/conn.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <utility>

#include "lib/net/socket.h"
#include "lib/net/tls_session.h"

namespace ostrel::net {
namespace {

// Interprets what recv or send has just returned.
Result<Progress> Transferred(ssize_t size, std::string_view operation, short wait_for) {
  if (size > 0) {
    return Progress{.bytes = static_cast<size_t>(size)};
  }
  // An empty buffer would also make recv return 0 and so pass for the end of the stream.
  if (size == 0) {
    return ToError(Failure::kEndOfStream);
  }
  if (errno == EAGAIN || errno == EINTR) {
    return Progress{.wait_for = wait_for};
  }
  return SystemError(operation, errno);
}

}  // namespace

Error ToError(Failure failure) {
  switch (failure) {
    case Failure::kEndOfStream:
      return {"EOF", failure};
    case Failure::kClosed:
      return {"use of closed network connection", failure};
    case Failure::kTimeout:
      break;
  }
  return {"i/o timeout", failure};
}

Conn::Conn(fs::Descriptor socket, std::string remote_addr, std::unique_ptr<TlsSession> tls)
    : socket_(std::move(socket)), remote_addr_(std::move(remote_addr)), tls_(std::move(tls)) {}

// Defined here because the header only declares TlsSession, and unique_ptr needs the whole type to
// delete it.
Conn::~Conn() = default;

template <typename Attempt>
Result<size_t> Conn::Complete(Deadline deadline, const Attempt& attempt) {
  // One more attempt follows the deadline: a socket takes bytes long before poll calls it writable.
  for (bool in_time = true; !closed_;) {
    Result<Progress> progress = attempt();
    if (!progress) {
      // A shutdown by Close shows up as the end of the stream or a failed write, so the flag
      // outranks the cause.
      return closed_ ? ToError(Failure::kClosed) : std::move(progress.error());
    }
    if (progress->wait_for == 0) {
      return progress->bytes;
    }
    if (!in_time) {
      return ToError(Failure::kTimeout);
    }
    // With a deadline in the past this is false at once: two attempts, no wait, then the time-out.
    in_time = Await(socket_.Get(), progress->wait_for, deadline);
  }
  return ToError(Failure::kClosed);
}

Result<> Conn::Handshake(Deadline deadline) {
  if (tls_) {
    RETURN_IF_ERROR(Complete(deadline, [&] { return tls_->Handshake(); }));
  }
  return {};
}

Result<size_t> Conn::Read(std::span<char> buffer, Deadline deadline) {
  if (tls_) {
    return Complete(deadline, [&] { return tls_->Read(buffer); });
  }
  // Without a deadline the socket itself may block, which saves two system calls.
  const int flags = deadline == kNoDeadline ? 0 : MSG_DONTWAIT;
  return Complete(deadline, [&] {
    return Transferred(::recv(socket_.Get(), buffer.data(), buffer.size(), flags), "read", POLLIN);
  });
}

Result<size_t> Conn::WriteSome(std::string_view bytes, Deadline deadline) {
  if (bytes.empty()) {
    return size_t{0};
  }
  if (tls_) {
    return Complete(deadline, [&] { return tls_->Write(bytes); });
  }
  return Complete(deadline, [&] {
    // A blocking send would wait until all the bytes were taken. Without MSG_NOSIGNAL, writing to
    // a peer that has gone could end the process with SIGPIPE.
    const auto size =
        ::send(socket_.Get(), bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    return Transferred(size, "write", POLLOUT);
  });
}

// After a failure some of the bytes may have been sent, and the caller does not learn how many.
Result<> Conn::Write(std::string_view bytes, Deadline deadline) {
  while (!bytes.empty()) {
    ASSIGN_OR_RETURN(const size_t size, WriteSome(bytes, deadline));
    bytes.remove_prefix(size);
  }
  return {};
}

void Conn::CloseWrite() {
  if (tls_) {
    tls_->Shutdown();
  }
  ::shutdown(socket_.Get(), SHUT_WR);
}

void Conn::Close() {
  if (closed_.exchange(true)) {
    return;
  }
  if (tls_) {
    tls_->Shutdown();
  }
  ::shutdown(socket_.Get(), SHUT_RDWR);
}

}  // namespace ostrel::net
