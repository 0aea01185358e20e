#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "lib/http/message.h"
#include "lib/net/conn.h"
#include "lib/result.h"

namespace ostrel::http {

// The start line and the header fields of a request or a response.
struct Head {
  std::string method;
  std::string target;
  int status = 0;
  std::string reason;
  int version = 0;  // 10 or 11.
  Headers headers;
};

struct Body {
  std::string bytes;
  bool truncated = false;  // Whether there was more than the limit.
};

// The detail of an error in what the peer sent, as opposed to one of the connection.
enum class Violation { kMalformed, kHeadTooLarge };

// Reads the messages of one connection, one after the other. For one thread.
class Reader {
 public:
  enum class Kind { kRequests, kResponses };

  static constexpr size_t kMaxHeadSize = size_t{64} << 10;

  Reader(net::Conn& conn, Kind kind);
  ~Reader();

  // Waits, however long, until the next message begins.
  Result<> AwaitMessage();

  Result<Head> ReadHead(net::Deadline deadline);

  // Reads at most `limit` bytes of the body. `deadline` is asked before each wait for more.
  Result<Body> ReadBody(size_t limit, const std::function<net::Deadline()>& deadline);

  // Whether the head has announced a body of more than `limit` bytes.
  bool Announces(size_t limit) const;

  // Whether the message has been read to its end, and whether its sender allows another.
  bool Done() const;
  bool KeepAlive() const;

  // What has arrived behind the message.
  std::string TakeReceived();

 private:
  class Parser;

  // Hands the parser what has arrived, and waits for more if it asks. Tells how much it took.
  Result<size_t> Advance(net::Deadline deadline);
  Result<> Receive(net::Deadline deadline);

  net::Conn& conn_;
  Kind kind_;
  std::string received_;
  size_t parsed_ = 0;  // How much of `received_` the parser has taken.
  std::unique_ptr<Parser> parser_;
};

}  // namespace ostrel::http
