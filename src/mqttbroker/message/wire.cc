#include "mqttbroker/message/wire.h"

#include <vector>

namespace ostrel::mqttbroker::message {
namespace {

// A byte of the remaining length holds seven bits and tells whether another byte follows.
constexpr size_t kGroupBits = 7;
constexpr std::uint8_t kGroupMask = 0x7F;
constexpr std::uint8_t kContinues = 0x80;

std::uint8_t ByteAt(std::string_view bytes, size_t index) {
  return static_cast<std::uint8_t>(bytes[index]);
}

std::uint16_t LeadingUint16(std::string_view bytes) {
  return static_cast<std::uint16_t>(ByteAt(bytes, 0) << 8 | ByteAt(bytes, 1));
}

}  // namespace

std::optional<Frame> ParseFrame(std::string_view start) {
  size_t length = 0;
  for (size_t i = 1; i < std::min(start.size(), kMaxHeaderLength); ++i) {
    length |= static_cast<size_t>(ByteAt(start, i) & kGroupMask) << (kGroupBits * (i - 1));
    if ((ByteAt(start, i) & kContinues) == 0) {
      return Frame{.header_length = i + 1, .remaining_length = length};
    }
  }
  return std::nullopt;
}

size_t HeaderLength(size_t remaining_length) {
  size_t length = kMinHeaderLength;
  for (; remaining_length > kGroupMask; remaining_length >>= kGroupBits) {
    ++length;
  }
  return length;
}

Result<std::uint8_t> ReadByte(std::string_view& in) {
  if (in.empty()) {
    return ShortBuffer("utils/readByte", 1, 0);
  }
  const std::uint8_t value = ByteAt(in, 0);
  in.remove_prefix(1);
  return value;
}

Result<std::uint16_t> ReadUint16(std::string_view& in) {
  if (in.size() < 2) {
    return ShortBuffer("utils/readUint16", 2, in.size());
  }
  const std::uint16_t value = LeadingUint16(in);
  in.remove_prefix(2);
  return value;
}

Result<std::string_view> ReadLPBytes(std::string_view& in) {
  const size_t needed = in.size() < 2 ? 2 : size_t{2} + LeadingUint16(in);
  if (in.size() < needed) {
    return ShortBuffer("utils/readLPBytes", needed, in.size());
  }
  const std::string_view bytes = in.substr(2, needed - 2);
  in.remove_prefix(needed);
  return bytes;
}

void WriteRemainingLength(std::span<char>& out, size_t length) {
  for (; length > kGroupMask; length >>= kGroupBits) {
    WriteByte(out, static_cast<std::uint8_t>(length | kContinues));
  }
  WriteByte(out, static_cast<std::uint8_t>(length));
}

Result<> WriteLPBytes(std::span<char>& out, std::string_view bytes) {
  if (bytes.size() > kMaxStringLength) {
    return Errorf("utils/writeLPBytes: Length ({}) greater than {} bytes", bytes.size(),
                  kMaxStringLength);
  }
  if (out.size() < LPLength(bytes)) {
    return ShortBuffer("utils/writeLPBytes", LPLength(bytes), out.size());
  }
  WriteUint16(out, static_cast<std::uint16_t>(bytes.size()));
  WriteBytes(out, bytes);
  return {};
}

Error ShortBuffer(std::string_view operation, size_t needed, size_t available) {
  return Errorf("{}: Insufficient buffer size. Expecting {}, got {}", operation, needed, available);
}

std::string ByteList(std::string_view bytes) {
  const std::vector<std::uint8_t> numbers(bytes.begin(), bytes.end());
  return fmt::format("[{}]", fmt::join(numbers, " "));
}

}  // namespace ostrel::mqttbroker::message
