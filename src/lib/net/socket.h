#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "lib/conc/context.h"
#include "lib/net/conn.h"
#include "lib/result.h"

// What the files of this folder share about sockets.
namespace ostrel::net {

// How far one attempt at an operation got.
struct Progress {
  size_t bytes = 0;
  short wait_for = 0;  // The poll events to await before the next attempt; none if it is through.
};

// Waits until `fd` has one of the poll events or an error. False if the deadline comes first.
bool Await(int fd, short events, Deadline deadline);

// Turns off the delay of small segments, and has the kernel find out about peers that vanished.
void TuneSocket(int fd);

struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t size = sizeof storage;

  sockaddr* Raw() { return reinterpret_cast<sockaddr*>(&storage); }
  const sockaddr* Raw() const { return reinterpret_cast<const sockaddr*>(&storage); }

  std::string ToString() const;
};

struct HostPort {
  std::string host;
  std::string port;
};

// Whether `host` is an IPv6 address without brackets, with its zone, which is not empty, behind a
// "%" if it has one.
bool IsIPv6Address(std::string_view host);

// Takes "host:port" apart. The host may be empty, or an IPv6 address with or without brackets.
Result<HostPort> SplitHostPort(std::string_view address);

// What an empty host stands for.
enum class EmptyHost { kLoopback, kAllAddresses };

// Gives at least one address.
Result<std::vector<SocketAddress>> Resolve(const conc::Context& context, const HostPort& address,
                                           EmptyHost empty_host, Deadline deadline);

}  // namespace ostrel::net
