#pragma once

#include <atomic>
#include <cstdint>

namespace ostrel::kelo {

// What the REST handler counts and the tree shows. The byte counts are those of the bodies.
struct HandlerStats {
  using Counter = std::atomic<std::uint64_t>;

  Counter requests;
  Counter request_bytes;
  Counter response_bytes;
  Counter error_responses;
};

}  // namespace ostrel::kelo
