/*
 * Carries messages over an upgraded connection. Read takes chunks from the decoder, deals with
 * control frames itself and returns data piece by piece. Frames go out under write_mutex_, so
 * other threads may write during a Read, but the reading state has no lock and allows one reader
 * at a time. Once writable_ stays false, after a goodbye or a failed write, nothing more is sent.
 */
#include "lib/websocket/conn.h"

#include <tuple>
#include <utility>

#include "lib/websocket/frames.h"

namespace ostrel::websocket {
namespace {

constexpr size_t kReadSize = 4096;

bool IsData(std::uint8_t opcode) { return opcode <= WSLAY_BINARY_FRAME; }

}  // namespace

// Bytes that arrived along with the upgrade are decoded before the first read from the network.
Conn::Conn(http::Upgraded upgraded, conc::Clock::duration stall_timeout)
    : conn_(upgraded.conn),
      stall_timeout_(stall_timeout),
      decoder_(std::make_unique<FrameDecoder>()),
      received_(std::move(upgraded.received)),
      unread_(received_) {}

Conn::~Conn() = default;

Result<Piece> Conn::Read() {
  while (true) {
    ASSIGN_OR_RETURN(const Chunk chunk, NextChunk());
    if (!IsData(chunk.opcode)) {
      RETURN_IF_ERROR(HandleControl(chunk));
      continue;
    }
    // An open message must go on with continuation frames, and a new one must not start with one.
    // Control frames may come in between and have left the loop above.
    if (chunk.begins_frame && in_message_ != (chunk.opcode == WSLAY_CONTINUATION_FRAME)) {
      return Violation(Error("websocket: fragment out of order"));
    }
    if (!in_message_) {
      next_ = {.binary = chunk.opcode == WSLAY_BINARY_FRAME, .first = true};
    }
    in_message_ = !(chunk.fin && chunk.ends_frame);
    // Empty chunks are skipped, except that a message with no bytes at all is still reported once.
    if (!chunk.bytes.empty() || (next_.first && !in_message_)) {
      return Piece{
          .bytes = chunk.bytes, .binary = next_.binary, .first = std::exchange(next_.first, false)};
    }
  }
}

Result<Chunk> Conn::NextChunk() {
  while (true) {
    auto chunk = decoder_->Next(unread_);
    if (!chunk) {
      return Violation(std::move(chunk.error()));
    }
    if (*chunk) {
      return **chunk;
    }
    received_.resize(kReadSize);
    // There is no deadline, as a peer may stay silent between messages.
    ASSIGN_OR_RETURN(const size_t size, conn_.Read(received_, net::kNoDeadline));
    unread_ = {received_.data(), size};
  }
}

Result<> Conn::HandleControl(const Chunk& chunk) {
  // A control payload can come in several chunks, so it is gathered until its frame ends.
  control_ += chunk.bytes;
  if (!chunk.ends_frame) {
    return {};
  }
  const std::string payload = std::exchange(control_, {});
  switch (chunk.opcode) {
    case WSLAY_PING:
      return Send(WSLAY_PONG, payload);
    case WSLAY_PONG:
      return {};
    case WSLAY_CONNECTION_CLOSE:
      SayGoodbye(WSLAY_CODE_NORMAL_CLOSURE);
      return net::ToError(net::Failure::kEndOfStream);
    default:
      return Violation(Errorf("websocket: unknown opcode {}", chunk.opcode));
  }
}

Result<> Conn::Write(std::string_view bytes) { return Send(WSLAY_BINARY_FRAME, bytes); }

Result<> Conn::Send(std::uint8_t opcode, std::string_view payload) {
  ASSIGN_OR_RETURN(const std::string frame, EncodeFrame(opcode, payload));
  const std::scoped_lock lock(write_mutex_);
  // The flag stays false if a write below fails, because a new frame behind half of an old one
  // would garble the stream.
  if (!std::exchange(writable_, false)) {
    return net::ToError(net::Failure::kClosed);
  }
  for (std::string_view rest = frame; !rest.empty();) {
    // The deadline starts anew with each write, so it limits a stall, not the time for the whole
    // frame.
    ASSIGN_OR_RETURN(const size_t size, conn_.WriteSome(rest, net::After(stall_timeout_)));
    rest.remove_prefix(size);
  }
  writable_ = true;
  return {};
}

void Conn::Close() {
  SayGoodbye(WSLAY_CODE_NORMAL_CLOSURE);
  conn_.Close();
}

void Conn::SayGoodbye(std::uint16_t status) {
  const std::string payload = {static_cast<char>(status >> 8), static_cast<char>(status)};
  const auto frame = EncodeFrame(WSLAY_CONNECTION_CLOSE, payload);
  // Does not wait for a writer that may be stuck in Send; the goodbye is then left out.
  const std::unique_lock lock(write_mutex_, std::try_to_lock);
  if (frame && lock && std::exchange(writable_, false)) {
    std::ignore = conn_.Write(*frame, net::Deadline());
  }
}

Error Conn::Violation(Error error) {
  SayGoodbye(WSLAY_CODE_PROTOCOL_ERROR);
  return error;
}

}  // namespace ostrel::websocket
