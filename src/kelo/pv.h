#pragma once

#include <chrono>
#include <cstdint>

#include "lib/any/value.h"

namespace ostrel::kelo {

// Holds every time stamp that a client can send. Mixing it with a finer time can overflow, so
// convert that one with ToTime first.
using Time = std::chrono::sys_time<std::chrono::duration<std::int64_t, std::milli>>;

// Cuts toward the epoch.
template <typename Duration>
constexpr Time ToTime(std::chrono::sys_time<Duration> time) {
  return std::chrono::time_point_cast<Time::duration>(time);
}

inline Time Now() { return ToTime(std::chrono::system_clock::now()); }

constexpr Time FromUnixMillis(std::int64_t millis) { return Time(Time::duration(millis)); }
constexpr std::int64_t ToUnixMillis(Time time) { return time.time_since_epoch().count(); }

// The quality of a process value. Clients may send any number.
struct State {
  std::int64_t code = 0;

  constexpr bool Good() const { return code >= 0 && code < 100; }
  constexpr bool Uncertain() const { return code >= 100 && code < 200; }
  constexpr bool Bad() const { return !Good() && !Uncertain(); }

  bool operator==(const State&) const = default;
};

inline constexpr State kStateGood{0};
inline constexpr State kStateUncertain{100};

// A process value.
struct PV {
  Time time;
  any::Value value;
  State state;

  bool operator==(const PV&) const = default;
};

}  // namespace ostrel::kelo
