/*
 * Runs wslay on memory instead of a socket: its callbacks take bytes from a string view or append
 * them to a string. Decoding keeps a wslay context and an offset from call to call, so that a
 * frame may arrive in parts. Encoding makes a fresh context for each frame and shares nothing with
 * decoding.
 */
#include "lib/websocket/frames.h"

#include <new>

namespace ostrel::websocket {
namespace {

// Two bytes and a 64-bit length. A server's frame has no mask, which would add four.
constexpr size_t kMaxHeaderSize = 10;

wslay_frame_context* NewContext(const wslay_frame_callbacks& callbacks, void* user_data) {
  wslay_frame_context* context = nullptr;
  if (wslay_frame_context_init(&context, &callbacks, user_data) != 0) {
    throw std::bad_alloc();
  }
  return context;
}

ssize_t Append(const std::uint8_t* bytes, size_t size, int /*flags*/, void* frame) {
  static_cast<std::string*>(frame)->append(reinterpret_cast<const char*>(bytes), size);
  return static_cast<ssize_t>(size);
}

}  // namespace

FrameDecoder::FrameDecoder() : context_(NewContext({.recv_callback = Supply}, this)) {}

ssize_t FrameDecoder::Supply(std::uint8_t* buffer, size_t size, int /*flags*/, void* decoder) {
  std::string_view& input = *static_cast<FrameDecoder*>(decoder)->input_;
  const size_t supplied = input.copy(reinterpret_cast<char*>(buffer), size);
  input.remove_prefix(supplied);
  return static_cast<ssize_t>(supplied);
}

Result<std::optional<Chunk>> FrameDecoder::Next(std::string_view& input) {
  input_ = &input;
  wslay_frame_iocb frame{};
  ssize_t size = 0;
  // Tried even with empty input, since wslay may have buffered whole frames earlier. It may also
  // want more after taking only part of the input, hence the loop.
  do {
    size = wslay_frame_recv(context_.get(), &frame);
  } while (size == WSLAY_ERR_WANT_READ && !input.empty());
  if (size == WSLAY_ERR_WANT_READ) {
    return std::optional<Chunk>();
  }
  // A client must mask its frames, and the reserved bits need an extension, which Upgrade does not
  // negotiate.
  if (size < 0 || frame.mask == 0 || frame.rsv != 0) {
    return Error("websocket: malformed frame");
  }
  // A payload of 5 bytes that comes as 2 and 3 has the offsets 0 and 2, and ends at 2 + 3 = 5. An
  // empty one begins and ends at once.
  const Chunk chunk{.opcode = frame.opcode,
                    .bytes = {reinterpret_cast<const char*>(frame.data), frame.data_length},
                    .begins_frame = offset_ == 0,
                    .ends_frame = offset_ + frame.data_length == frame.payload_length,
                    .fin = frame.fin != 0};
  offset_ = chunk.ends_frame ? 0 : offset_ + frame.data_length;
  return std::optional(chunk);
}

Result<std::string> EncodeFrame(std::uint8_t opcode, std::string_view payload) {
  std::string bytes;
  bytes.reserve(kMaxHeaderSize + payload.size());  // So that nothing is thrown through wslay.
  const CPtr<wslay_frame_context, wslay_frame_context_free> context(
      NewContext({.send_callback = Append}, &bytes));
  wslay_frame_iocb frame{.fin = 1,
                         .opcode = opcode,
                         .payload_length = payload.size(),
                         .data = reinterpret_cast<const std::uint8_t*>(payload.data()),
                         .data_length = payload.size()};
  if (const ssize_t code = wslay_frame_send(context.get(), &frame); code < 0) {
    return Errorf("websocket: encoding failed with code {}", code);
  }
  return bytes;
}

}  // namespace ostrel::websocket
