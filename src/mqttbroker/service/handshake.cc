/*
 * Reads and writes single packets straight on a connection, under the caller's deadline, and picks
 * the address out of a URL. ReadMessage extends the header until its length field is complete,
 * checks the length and then fetches the rest, so what follows the packet stays in the connection
 * for the next reader.
 */
#include "mqttbroker/service/handshake.h"

#include <algorithm>
#include <optional>
#include <span>

#include "lib/text/strings.h"
#include "mqttbroker/message/connect.h"
#include "mqttbroker/message/wire.h"

namespace ostrel::mqttbroker::service {
namespace {

// Reads until `bytes` has `size` bytes. It grows only as they arrive.
Result<> Fill(net::Conn& conn, net::Deadline deadline, std::string& bytes, size_t size) {
  constexpr size_t kStep = 1024;
  while (bytes.size() < size) {
    const size_t filled = bytes.size();
    bytes.resize(std::min(size, filled + kStep));
    ASSIGN_OR_RETURN(const size_t count, conn.Read(std::span(bytes).subspan(filled), deadline));
    // A read may bring less than was asked for. Cutting the string back to what arrived makes the
    // next round append right behind it.
    bytes.resize(filled + count);
  }
  return {};
}

}  // namespace

Result<std::string_view> ParseURL(std::string_view url) {
  const text::CutText scheme = text::Cut(url, "://");
  if (!text::EqualFoldASCII(scheme.before, "tcp")) {
    return Error("service: Invalid connection type");
  }
  return text::Cut(scheme.after, "/").before;
}

Result<> ReadMessage(net::Conn& conn, net::Deadline deadline, std::string& bytes,
                     message::Message& msg) {
  bytes.clear();
  std::optional<message::Frame> frame;
  for (size_t size = message::kMinHeaderLength; !frame; ++size) {
    if (size > message::kMaxHeaderLength) {
      return Error("connect/getMessage: 4th byte of remaining length has continuation bit set");
    }
    // Keeps the bytes of earlier rounds, so each further round reads just one more.
    RETURN_IF_ERROR(Fill(conn, deadline, bytes, size));
    frame = message::ParseFrame(bytes);
  }
  // Checked before the body is read, so a refused packet costs no more than its header.
  if (frame->remaining_length > message::ConnectMessage::kMaxBodyLength) {
    return Errorf("connect/getMessage: Remaining length ({}) is greater than {} bytes",
                  frame->remaining_length, message::ConnectMessage::kMaxBodyLength);
  }
  RETURN_IF_ERROR(Fill(conn, deadline, bytes, frame->Total()));
  RETURN_IF_ERROR(msg.Decode(bytes));
  return {};
}

Result<> WriteMessage(net::Conn& conn, net::Deadline deadline, message::Message& msg) {
  ASSIGN_OR_RETURN(const std::string bytes, msg.Encode());
  return conn.Write(bytes, deadline);
}

}  // namespace ostrel::mqttbroker::service
