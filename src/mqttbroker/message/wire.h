#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "lib/result.h"

// The fields that packets are made of. Each Read takes its field off the front of `in`, and each
// Write puts one at the front of `out` and leaves the room behind it.
namespace ostrel::mqttbroker::message {

inline constexpr size_t kMinHeaderLength = 2;
inline constexpr size_t kMaxHeaderLength = 5;
inline constexpr size_t kMaxRemainingLength = 268'435'455;
inline constexpr size_t kMaxStringLength = 65'535;

// The extent of a packet, as its fixed header tells it.
struct Frame {
  size_t header_length = 0;
  size_t remaining_length = 0;

  size_t Total() const { return header_length + remaining_length; }
};

// None if the fixed header ends neither within `start` nor within kMaxHeaderLength.
std::optional<Frame> ParseFrame(std::string_view start);

size_t HeaderLength(size_t remaining_length);

Result<std::uint8_t> ReadByte(std::string_view& in);
Result<std::uint16_t> ReadUint16(std::string_view& in);
Result<std::string_view> ReadLPBytes(std::string_view& in);

// These need `out` to have the room.
inline void WriteByte(std::span<char>& out, std::uint8_t value) {
  out.front() = static_cast<char>(value);
  out = out.subspan(1);
}

inline void WriteUint16(std::span<char>& out, std::uint16_t value) {
  WriteByte(out, static_cast<std::uint8_t>(value >> 8));
  WriteByte(out, static_cast<std::uint8_t>(value));
}

inline void WriteBytes(std::span<char>& out, std::string_view bytes) {
  std::ranges::copy(bytes, out.first(bytes.size()).begin());
  out = out.subspan(bytes.size());
}

void WriteRemainingLength(std::span<char>& out, size_t length);

Result<> WriteLPBytes(std::span<char>& out, std::string_view bytes);

constexpr size_t LPLength(std::string_view bytes) { return 2 + bytes.size(); }

// "<operation>: Insufficient buffer size. Expecting <needed>, got <available>"
Error ShortBuffer(std::string_view operation, size_t needed, size_t available);

// "[0 7]"
std::string ByteList(std::string_view bytes);

}  // namespace ostrel::mqttbroker::message
