/*
 * Turns an address text into an established connection: Dial checks and resolves it, tries Connect
 * on the candidates in turn and hands the first connected socket to Establish, which adds TLS and
 * completes the handshake. Only a failed connect leads to the next candidate; a failed handshake
 * ends the dial.
 */
#include "lib/net/dial.h"

#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "lib/net/socket.h"
#include "lib/net/tls_session.h"
#include "lib/text/strings.h"

namespace ostrel::net {
namespace {

// What no name that a lookup answers holds, as a hosts file parts its names at blanks.
bool IsBlankOrControl(char c) {
  // As a signed char, a UTF-8 byte such as 0xC3 would be negative and pass for a control
  // character.
  const auto byte = static_cast<unsigned char>(c);
  return byte <= ' ' || byte == 0x7F;
}

// Bytes of UTF-8 beyond ASCII count as letters.
bool IsPunctuation(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte > ' ' && byte < 0x7F && !text::IsASCIIAlphanumeric(c);
}

Result<fs::Descriptor> Connect(const conc::Context& context, const SocketAddress& address,
                               Deadline deadline) {
  // Dial goes on through its candidates after a cancel, and this ends each of them at once.
  if (context.IsDone()) {
    return conc::Canceled();
  }
  fs::Descriptor socket(
      ::socket(address.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  const int fd = socket.Get();
  // EINPROGRESS only says that the connection is under way, as the socket does not block.
  if (!socket || (::connect(fd, address.Raw(), address.size) != 0 && errno != EINPROGRESS)) {
    return SystemError("connect", errno);
  }
  {
    // The block ends the callback before the socket can be closed, so the shutdown never meets a
    // reused number.
    const std::stop_callback interrupt(context.Done(), [fd] { ::shutdown(fd, SHUT_RDWR); });
    if (!Await(fd, POLLOUT, deadline)) {
      return ToError(Failure::kTimeout);
    }
  }
  if (context.IsDone()) {
    return conc::Canceled();
  }
  // A failed connect also makes the socket writable; SO_ERROR tells the two apart.
  int code = 0;
  socklen_t size = sizeof code;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &code, &size) != 0 || code != 0) {
    return SystemError("connect", code != 0 ? code : errno);
  }
  ::fcntl(fd, F_SETFL, 0);
  // The socket blocks again by now, which lets Conn::Read wait in recv itself when it has no
  // deadline.
  TuneSocket(fd);
  return socket;
}

Result<std::unique_ptr<Conn>> Establish(const conc::Context& context, fs::Descriptor socket,
                                        const SocketAddress& peer, const std::string& host,
                                        Deadline deadline, const std::optional<TlsConfig>& tls) {
  std::unique_ptr<TlsSession> session;
  if (tls) {
    ASSIGN_OR_RETURN(session, TlsSession::Connect(*tls, socket.Get(), host));
  }
  auto conn = std::make_unique<Conn>(std::move(socket), peer.ToString(), std::move(session));
  // The guard ends with this function: a later cancel leaves the returned connection open.
  const CloseOnCancel interrupt(context, *conn);
  RETURN_IF_ERROR(conn->Handshake(deadline));
  return conn;
}

}  // namespace

Result<> CheckDialTarget(const HostPort& target) {
  // The test for an empty host is needed because all_of is true for it. "-" is refused, while "-a"
  // passes by its letter.
  const std::string& host = target.host;
  // "::", which reaches this machine, is the one address of punctuation alone.
  if (std::ranges::any_of(host, IsBlankOrControl) ||
      (!host.empty() && std::ranges::all_of(host, IsPunctuation) && !IsIPv6Address(host))) {
    return Error("invalid host");
  }
  if (target.port == "0") {
    return Error("invalid port");
  }
  return {};
}

Result<std::unique_ptr<Conn>> Dial(const conc::Context& context, std::string_view address,
                                   Deadline deadline, const std::optional<TlsConfig>& tls) {
  ASSIGN_OR_RETURN(const HostPort target, SplitHostPort(address));
  if (const auto reachable = CheckDialTarget(target); !reachable) {
    return Errorf("address {}: {}", address, reachable.error());
  }
  ASSIGN_OR_RETURN(const auto candidates, Resolve(context, target, EmptyHost::kLoopback, deadline));
  for (auto candidate = candidates.begin();; ++candidate) {
    // Each address gets its share of the time, so that a dead one leaves some for the next.
    const auto remaining = candidates.end() - candidate;
    // With 9 s left and three candidates the first gets 3 s; if it is refused at once, the second
    // gets half of nearly 9 s.
    const Deadline share = After((deadline - conc::Clock::now()) / remaining);
    auto socket = Connect(context, *candidate, share);
    if (socket) {
      return Establish(context, std::move(*socket), *candidate, target.host, deadline, tls);
    }
    // The last candidate's error stands for them all, and this return is what ends the loop.
    if (remaining == 1) {
      return Errorf("dial tcp {}: {}", address, socket.error());
    }
  }
}

}  // namespace ostrel::net
