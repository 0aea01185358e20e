#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "lib/conc/context.h"
#include "lib/http/message.h"
#include "lib/net/conn.h"
#include "lib/result.h"

namespace ostrel::websocket {

class FrameDecoder;
struct Chunk;

// As much of a message as has arrived.
struct Piece {
  std::string_view bytes;  // Empty only for an empty message.
  bool binary = false;
  bool first = false;  // Whether it begins its message.
};

// The server's side of a web socket. One thread may read while another writes, and any thread may
// close it. It ends when the HTTP server shuts down, and must be gone when its handler returns.
class Conn {
 public:
  // A write fails when the peer has taken nothing for `stall_timeout`.
  Conn(http::Upgraded upgraded, conc::Clock::duration stall_timeout);
  ~Conn();

  // Waits for the next piece, which is valid until the next call, and answers pings meanwhile. The
  // peer's closing handshake is the end of the stream. Texts are not checked for valid UTF-8.
  Result<Piece> Read();

  // Sends one binary message.
  Result<> Write(std::string_view bytes);

  // Says goodbye if that takes no waiting, and makes every read and write fail.
  void Close();

 private:
  Result<Chunk> NextChunk();
  Result<> HandleControl(const Chunk& chunk);
  Result<> Send(std::uint8_t opcode, std::string_view payload);

  // Sends a close frame with `status`, unless that would take waiting.
  void SayGoodbye(std::uint16_t status);
  Error Violation(Error error);

  net::Conn& conn_;
  conc::Clock::duration stall_timeout_;

  // The reading thread's.
  std::unique_ptr<FrameDecoder> decoder_;
  std::string received_;
  std::string_view unread_;  // The end of `received_`.
  std::string control_;      // The payload so far of a control frame.
  bool in_message_ = false;
  Piece next_;  // What the message's next piece is, apart from its bytes.

  std::mutex write_mutex_;  // Held while a frame goes out.
  bool writable_ = true;    // Under that mutex. No frame may follow a close frame or half a frame.
};

}  // namespace ostrel::websocket
