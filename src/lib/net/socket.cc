/*
 * Holds the socket work that dialling, listening and connections share: parsing, resolving and
 * printing addresses, and waiting with a deadline. An address goes through SplitHostPort to
 * Resolve, which first takes the host as a literal IP address on the calling thread and only if
 * that fails asks the resolver on another one.
 */
#include "lib/net/socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include "lib/c_ptr.h"
#include "lib/conc/daemon.h"
#include "lib/conc/signal.h"
#include "lib/text/number.h"
#include "lib/text/strings.h"

namespace ostrel::net {
namespace {

using Addresses = Result<std::vector<SocketAddress>>;

Addresses LookUp(const HostPort& address, int flags) {
  const addrinfo hints{.ai_flags = flags | AI_NUMERICSERV, .ai_socktype = SOCK_STREAM};
  addrinfo* first = nullptr;
  // For a null host getaddrinfo answers with the loopback addresses or, under AI_PASSIVE, the
  // wildcards. That works with AI_NUMERICHOST too, so an empty host needs no resolver.
  const char* host = address.host.empty() ? nullptr : address.host.c_str();
  if (const int code = ::getaddrinfo(host, address.port.c_str(), &hints, &first); code != 0) {
    return Errorf("lookup {}: {}", address.host, ::gai_strerror(code));
  }
  const CPtr<addrinfo, ::freeaddrinfo> owner(first);
  std::vector<SocketAddress> addresses;
  for (const addrinfo* entry = first; entry != nullptr; entry = entry->ai_next) {
    SocketAddress& found = addresses.emplace_back(SocketAddress{.size = entry->ai_addrlen});
    std::memcpy(&found.storage, entry->ai_addr, entry->ai_addrlen);
  }
  return addresses;
}

// The resolver cannot be interrupted, so it runs on a thread that is left behind if need be.
Addresses LookUpName(const conc::Context& context, const HostPort& address, Deadline deadline) {
  // Shared by both threads, as either may finish last. The initial error stands if the lookup ends
  // without storing a result.
  struct Lookup {
    conc::Signal done;
    Addresses addresses = Error("lookup failed");
  };
  const auto lookup = std::make_shared<Lookup>();
  try {
    std::thread([lookup, address] {
      // The result is stored before the signal and read only after it, so the threads never touch
      // it at the same time.
      conc::RunGuarded([&] { lookup->addresses = LookUp(address, 0); });
      lookup->done.Notify();
    }).detach();
  } catch (const std::system_error& error) {
    return SystemError("lookup " + address.host, error.code().value());
  }
  const auto wake = lookup->done.Wait(context, deadline - conc::Clock::now());
  if (wake == conc::Signal::Wake::kNotified) {
    return lookup->addresses;
  }
  return context.IsDone() ? conc::Canceled() : Errorf("lookup {}: i/o timeout", address.host);
}

}  // namespace

// True also for an error or a hang-up, which poll reports unasked; the caller's next call on the
// socket finds the cause. A failed or interrupted poll just leads to another round, and a deadline
// that has passed to none at all.
bool Await(int fd, short events, Deadline deadline) {
  pollfd watched{.fd = fd, .events = events};
  for (auto now = conc::Clock::now(); now < deadline; now = conc::Clock::now()) {
    // Rounded up, as 0.4 ms cut to 0 would make the loop spin until the deadline. The cap at
    // INT_MAX, almost 25 days, splits longer waits into several rounds.
    const std::int64_t left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    if (::poll(&watched, 1, static_cast<int>(std::min<std::int64_t>(left, INT_MAX))) > 0) {
      return true;
    }
  }
  return false;
}

// Small writes go out without delay, and probes after 60 idle seconds let even a read without a
// deadline learn in the end that its peer has vanished.
void TuneSocket(int fd) {
  constexpr int kOn = 1;
  constexpr int kIdleSeconds = 60;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &kOn, sizeof kOn);
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &kOn, sizeof kOn);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &kIdleSeconds, sizeof kIdleSeconds);
}

std::string SocketAddress::ToString() const {
  std::array<char, NI_MAXHOST> host{};
  std::array<char, NI_MAXSERV> port{};
  ::getnameinfo(Raw(), size, host.data(), host.size(), port.data(), port.size(),
                NI_NUMERICHOST | NI_NUMERICSERV);
  // A listener for both protocols sees an IPv4 peer under a mapped address.
  const std::string_view name = text::TrimPrefix(host.data(), "::ffff:");
  return text::Contains(name, ":") ? fmt::format("[{}]:{}", name, port.data())
                                   : fmt::format("{}:{}", name, port.data());
}

bool IsIPv6Address(std::string_view host) {
  // inet_pton takes no zone, so "fe80::1%lo" is parsed without "%lo"; "fe80::1%", with an empty
  // zone, is refused.
  const auto [address, zone, zoned] = text::Cut(host, "%");
  in6_addr parsed{};
  return ::inet_pton(AF_INET6, std::string(address).c_str(), &parsed) == 1 &&
         !(zoned && zone.empty());
}

Result<HostPort> SplitHostPort(std::string_view address) {
  // The last colon counts, so "::1:80" is host "::1" and port 80. Without a colon, npos + 1 wraps
  // to 0 and the whole text is parsed as a number, which is why npos is tested below.
  const size_t colon = address.rfind(':');
  const auto port = text::ParseInt(address.substr(colon + 1));
  if (colon == std::string_view::npos || !port || !std::in_range<std::uint16_t>(*port)) {
    return Errorf("address {}: invalid port", address);
  }
  std::string_view host = address.substr(0, colon);
  if (host.starts_with('[') && host.ends_with(']')) {
    host = host.substr(1, host.size() - 2);
  }
  return HostPort{.host = std::string(host), .port = fmt::to_string(*port)};
}

Addresses Resolve(const conc::Context& context, const HostPort& address, EmptyHost empty_host,
                  Deadline deadline) {
  const int passive = empty_host == EmptyHost::kAllAddresses ? AI_PASSIVE : 0;
  // A failure here only means that the host is a name, so its error is dropped. A literal address
  // never waits for the resolver.
  auto numeric = LookUp(address, AI_NUMERICHOST | passive);
  return numeric ? numeric : LookUpName(context, address, deadline);
}

}  // namespace ostrel::net
