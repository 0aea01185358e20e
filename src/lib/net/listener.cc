/*
 * Binds a listening socket and runs the accept loop that makes each incoming connection a job on a
 * thread pool. Serve waits for the socket, ServeNext accepts one connection and starts its job,
 * and Serve then decides whether an error ends the loop or only makes it pause. With TLS, Accept
 * attaches a session, and the handshake is left to the handler's first read or write.
 */
#include "lib/net/listener.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <system_error>
#include <utility>

#include "lib/net/dial.h"
#include "lib/net/socket.h"
#include "lib/net/tls_session.h"

namespace ostrel::net {
namespace {

constexpr std::chrono::milliseconds kFirstPause{5};
constexpr std::chrono::milliseconds kLongestPause{1000};

Result<fs::Descriptor> Bind(const SocketAddress& address) {
  // SO_REUSEADDR lets a restarted service take its port while old connections still linger. With
  // IPV6_V6ONLY off, an IPv6 wildcard socket takes IPv4 peers too; on an IPv4 socket that call
  // fails, which does no harm and is ignored.
  constexpr int kOn = 1;
  constexpr int kOff = 0;
  fs::Descriptor socket(
      ::socket(address.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!socket) {
    return SystemError("socket", errno);
  }
  ::setsockopt(socket.Get(), SOL_SOCKET, SO_REUSEADDR, &kOn, sizeof kOn);
  ::setsockopt(socket.Get(), IPPROTO_IPV6, IPV6_V6ONLY, &kOff, sizeof kOff);
  if (::bind(socket.Get(), address.Raw(), address.size) != 0 ||
      ::listen(socket.Get(), SOMAXCONN) != 0) {
    return SystemError("bind", errno);
  }
  return socket;
}

// The copy serves only to hold a place in the descriptor table, so any open descriptor will do.
fs::Descriptor Reserve(const fs::Descriptor& any) {
  return fs::Descriptor(::fcntl(any.Get(), F_DUPFD_CLOEXEC, 0));
}

// Whether the listening socket itself is unusable, and not just one connection.
bool IsPermanent(const Error& error) {
  return error.Is(std::errc::bad_file_descriptor) || error.Is(std::errc::invalid_argument) ||
         error.Is(std::errc::not_a_socket);
}

}  // namespace

// The order of the members matters: reserve_ is copied from socket_, which must be set by then.
Listener::Listener(fs::Descriptor socket, std::optional<TlsConfig> tls)
    : socket_(std::move(socket)), reserve_(Reserve(socket_)), tls_(std::move(tls)) {}

Result<Listener> Listener::Listen(std::string_view address, std::optional<TlsConfig> tls) {
  ASSIGN_OR_RETURN(const HostPort local, SplitHostPort(address));
  ASSIGN_OR_RETURN(auto candidates,
                   Resolve({}, local, EmptyHost::kAllAddresses, After(kDialTimeout)));
  // An IPv6 address is the larger structure, so sorting by falling size puts it at the front.
  if (local.host.empty()) {
    // The IPv6 wildcard covers both protocols; the IPv4 one is for a machine without IPv6.
    std::ranges::sort(candidates, std::greater(), &SocketAddress::size);
  }
  auto socket = Bind(candidates.front());
  // A port in use is reported as it is, since the IPv4 wildcard might still bind and then serve
  // only half of the peers.
  if (!socket && !socket.error().Is(std::errc::address_in_use)) {
    socket = Bind(candidates.back());
  }
  if (!socket) {
    return Errorf("listen tcp {}: {}", address, socket.error());
  }
  return Listener(std::move(*socket), std::move(tls));
}

// Asks the kernel, so that a listener on port 0 learns which port it was given.
std::uint16_t Listener::Port() const {
  sockaddr_in6 address{};  // The port has the same place for IPv4.
  socklen_t size = sizeof address;
  ::getsockname(socket_.Get(), reinterpret_cast<sockaddr*>(&address), &size);
  return ntohs(address.sin6_port);
}

Result<> Listener::Serve(const conc::Context& context, conc::DaemonPool& pool,
                         const ConnHandler& handler,
                         const std::function<void(const Error&)>& on_refusal) {
  const std::stop_callback stop(context.Done(), [this] { ::shutdown(socket_.Get(), SHUT_RDWR); });
  auto pause = kFirstPause;
  while (Await(socket_.Get(), POLLIN, kNoDeadline)) {
    auto served = ServeNext(pool, handler);
    // This comes before the look at the result: after the shutdown accept fails with EINVAL, which
    // IsPermanent would turn into a failure of a normal stop.
    if (context.IsDone()) {
      break;
    }
    if (served) {
      continue;
    }
    if (IsPermanent(served.error())) {
      return served;
    }
    on_refusal(served.error());
    // The exchange sleeps for the current pause and stores the next: 5, 10, 20 and so on to 640
    // ms, then 1000 ms instead of 1280.
    if (!context.Sleep(std::exchange(pause, std::min(2 * pause, kLongestPause)))) {
      break;
    }
  }
  return {};
}

Result<> Listener::ServeNext(conc::DaemonPool& pool, const ConnHandler& handler) {
  try {
    ASSIGN_OR_RETURN(auto conn, Accept());
    if (!conn) {
      return {};
    }
    // The job holds its own copy of the handler and a share of the connection, so the guard's
    // reference stays valid whatever the handler does with its pointer.
    return pool.Run([handler, conn = std::move(conn)](const conc::Context& context) {
      const CloseOnCancel interrupt(context, *conn);
      handler(context, conn);
    });
  } catch (const std::bad_alloc&) {
    return SystemError("accept", ENOMEM);
  }
}

Result<std::shared_ptr<Conn>> Listener::Accept() {
  SocketAddress peer;
  fs::Descriptor socket(::accept4(socket_.Get(), peer.Raw(), &peer.size, SOCK_CLOEXEC));
  if (!socket) {
    // Saved at once, as the calls below change errno.
    const int code = errno;
    if (code == EAGAIN || code == EINTR || code == ECONNABORTED) {
      return nullptr;
    }
    if (code == EMFILE || code == ENFILE) {
      // A connection left in the queue would make poll report it again and again. Closing the
      // reserve frees one number, with which the connection is accepted and then dropped.
      reserve_ = {};
      reserve_ = fs::Descriptor(::accept4(socket_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
      reserve_ = {};  // Refuses that connection.
      reserve_ = Reserve(socket_);
    }
    return SystemError("accept", code);
  }
  TuneSocket(socket.Get());
  std::unique_ptr<TlsSession> session;
  if (tls_) {
    ASSIGN_OR_RETURN(session, TlsSession::Accept(*tls_, socket.Get()));
  }
  return std::make_shared<Conn>(std::move(socket), peer.ToString(), std::move(session));
}

}  // namespace ostrel::net
