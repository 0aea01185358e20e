#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/fs/descriptor.h"

namespace ostrel::testing {

// Another program, found on PATH, that is killed when this object or the test program ends.
class Process {
 public:
  explicit Process(std::vector<std::string> command);
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process();

 private:
  pid_t pid_;
};

// Keeps a free port from being given to anybody else. A server that sets SO_REUSEADDR can still
// listen on it.
class ReservedPort {
 public:
  ReservedPort();

  std::uint16_t Number() const { return number_; }

 private:
  fs::Descriptor socket_;
  std::uint16_t number_ = 0;
};

// A random address in 127.0.0.0/8, for a peer whose ports are fixed.
std::string PrivateLoopbackAddress();

// Waits until "host:port" accepts connections.
[[nodiscard]] bool AwaitListener(std::string_view address);

}  // namespace ostrel::testing
