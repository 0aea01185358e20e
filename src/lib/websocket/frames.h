#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <wslay/wslay.h>

#include "lib/c_ptr.h"
#include "lib/result.h"

// A server's frames from and to memory. Each direction has its own state, so neither waits for the
// other.
namespace ostrel::websocket {

// As much of a frame's payload as has arrived.
struct Chunk {
  std::uint8_t opcode = 0;
  std::string_view bytes;
  bool begins_frame = false;
  bool ends_frame = false;
  bool fin = false;
};

// Takes the frames of a client apart. For one thread.
class FrameDecoder {
 public:
  FrameDecoder();
  FrameDecoder(const FrameDecoder&) = delete;
  FrameDecoder& operator=(const FrameDecoder&) = delete;

  // Takes what it needs off `input`. None if that has run out. The bytes are valid until the next
  // call.
  Result<std::optional<Chunk>> Next(std::string_view& input);

 private:
  static ssize_t Supply(std::uint8_t* buffer, size_t size, int flags, void* decoder);

  CPtr<wslay_frame_context, wslay_frame_context_free> context_;
  std::string_view* input_ = nullptr;
  std::uint64_t offset_ = 0;  // Within the payload of the current frame.
};

// A whole message or control frame.
Result<std::string> EncodeFrame(std::uint8_t opcode, std::string_view payload);

}  // namespace ostrel::websocket
