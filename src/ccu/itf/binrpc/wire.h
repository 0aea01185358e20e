#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ccu/itf/xmlrpc/value.h"
#include "lib/conc/context.h"

// BIN-RPC is the CCU's binary form of XML-RPC, with one TCP connection per call. A message is the
// marker, a type byte, the size of the body and the body. Numbers are big-endian and 32 bits wide,
// texts are ISO-8859-1 behind their length, and a value begins with a tag.
namespace ostrel::ccu::itf::binrpc {

using xmlrpc::Value;
using xmlrpc::Values;

inline constexpr std::string_view kMarker = "Bin";

enum class MessageType : std::uint8_t { kRequest = 0x00, kResponse = 0x01, kFault = 0xFF };

enum class Tag : std::uint32_t {
  kInteger = 1,
  kBoolean = 2,
  kString = 3,
  kDouble = 4,  // A mantissa M and an exponent E, which stand for M * 2^(E - kMantissaBits).
  kArray = 0x100,
  kStruct = 0x101,
};

inline constexpr int kMantissaBits = 30;

// What one side of a connection grants the other.
struct Limits {
  size_t message_size = size_t{2} << 20;                     // Of a received message.
  conc::Clock::duration timeout = std::chrono::seconds(15);  // For a whole message, either way.
};

}  // namespace ostrel::ccu::itf::binrpc
