/*
 * Holds what the fuzz targets share: the entry points that libFuzzer calls, the abort that reports
 * a finding, and a socket pair that plays a remote peer. The initializer drops all log output
 * before the first input; each input then goes to the target's Fuzz.
 */
#include "fuzz/support.h"

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

#include "lib/net/tls_session.h"
#include "logging/logging.h"

namespace ostrel::fuzz {

void Fail(std::string_view reason, std::source_location where) {
  fmt::print(stderr, "{}:{}: {}\n", where.file_name(), where.line(), reason);
  std::abort();
}

Incoming::Incoming(std::string_view bytes, size_t pieces) {
  // This kind of socket keeps the pieces apart, but cuts one that the reader has no room for.
  constexpr size_t kSmallestReadBuffer = 4096;
  std::array<int, 2> ends{};
  Check(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends.data()) == 0);
  peer_ = fs::Descriptor(ends[0]);
  conn_ = std::make_unique<net::Conn>(fs::Descriptor(ends[1]), "peer", nullptr);

  // The + 1 keeps the size above zero, without which the loop would not advance: 10 bytes in 3
  // pieces are sent as 4, 4 and 2.
  const size_t size = std::min(bytes.size() / pieces + 1, kSmallestReadBuffer);
  for (size_t at = 0; at < bytes.size(); at += size) {
    const std::string_view piece = bytes.substr(at, size);
    // All of it is sent before anyone reads, so a full socket buffer must fail here instead of
    // blocking.
    Check(::send(peer_.Get(), piece.data(), piece.size(), MSG_DONTWAIT) > 0);
  }
  ::shutdown(peer_.Get(), SHUT_WR);
}

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  logging::SetLevel(logging::LogLevel::kTrace);
  logging::SetWriter([](std::string_view /*line*/) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  Fuzz({reinterpret_cast<const char*>(data), size});
  return 0;
}

}  // namespace ostrel::fuzz
