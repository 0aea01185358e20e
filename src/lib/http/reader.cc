/*
 * Turns the bytes of one connection into HTTP messages, one after the other. Unparsed input waits
 * in received_ behind the position parsed_: Advance offers it to the Beast parser, and Receive
 * reads more when the parser runs short. The parser's callbacks fill the head and body that are
 * kept beside it. ReadHead makes a new parser for each message, so it must come before ReadBody,
 * Done, KeepAlive and Announces. Bytes behind a finished message stay in received_ for the next
 * one.
 */
#include "lib/http/reader.h"

#include <array>
#include <cstdint>
#include <limits>
#include <utility>
#include <variant>

#include <boost/beast/http/basic_parser.hpp>

namespace ostrel::http {
namespace {

namespace beast = boost::beast::http;
using boost::beast::error_code;
using Text = boost::beast::string_view;

// Beast's parser, collecting into our own types.
template <bool kIsRequest>
class Collector final : public beast::basic_parser<kIsRequest> {
 public:
  Collector(Head& head, std::string& body) : head_(head), body_(body) {
    this->header_limit(Reader::kMaxHeadSize);
    // Beast's default limit would fail a large body with an error. ReadBody applies the caller's
    // limit instead.
    this->body_limit(std::numeric_limits<std::uint64_t>::max());
  }

 private:
  void on_request_impl(beast::verb /*verb*/, Text method, Text target, int version,
                       error_code& /*error*/) override {
    // Replaces the whole head, which loses no fields, since the start line is parsed before them.
    head_ = {.method = method, .target = target, .version = version};
  }

  void on_response_impl(int status, Text reason, int version, error_code& /*error*/) override {
    head_ = {.status = status, .reason = reason, .version = version};
  }

  void on_field_impl(beast::field /*field*/, Text name, Text value,
                     error_code& /*error*/) override {
    head_.headers.Add(name, value);
  }

  size_t on_body_impl(Text bytes, error_code& /*error*/) override {
    body_.append(bytes);
    return bytes.size();
  }

  size_t on_chunk_body_impl(std::uint64_t /*left*/, Text bytes, error_code& error) override {
    return on_body_impl(bytes, error);
  }

  void on_header_impl(error_code& /*error*/) override {}
  void on_body_init_impl(const boost::optional<std::uint64_t>& /*size*/,
                         error_code& /*error*/) override {}
  void on_chunk_header_impl(std::uint64_t /*size*/, Text /*extensions*/,
                            error_code& /*error*/) override {}
  void on_finish_impl(error_code& /*error*/) override {}

  Head& head_;
  std::string& body_;
};

}  // namespace

// The state of one message, whichever its kind.
class Reader::Parser {
 public:
  // The collector is built in place because it refers to the head and body of this very object.
  // Index 0 parses requests, index 1 responses.
  explicit Parser(Kind kind) : collector_(std::in_place_index<0>, head, body) {
    if (kind == Kind::kResponses) {
      collector_.emplace<1>(head, body);
    }
  }

  auto With(const auto& action) { return std::visit(action, collector_); }

  Head head;
  std::string body;

 private:
  // Must stay declared behind head and body, which its constructor takes by reference.
  std::variant<Collector<true>, Collector<false>> collector_;
};

Reader::Reader(net::Conn& conn, Kind kind) : conn_(conn), kind_(kind) {}

// Defined here, where Parser is complete, as the unique_ptr needs that to delete it.
Reader::~Reader() = default;

Result<> Reader::AwaitMessage() {
  // Some clients end a body with a line break that its length does not count.
  while ((parsed_ = received_.find_first_not_of("\r\n", parsed_)) == std::string::npos) {
    // With only line breaks left, parsed_ is npos here. Receive then erases the whole buffer and
    // puts parsed_ back to 0, so the next search starts at the new bytes.
    RETURN_IF_ERROR(Receive(net::kNoDeadline));
  }
  return {};
}

Result<Head> Reader::ReadHead(net::Deadline deadline) {
  parser_ = std::make_unique<Parser>(kind_);
  // The deadline is one point in time for the whole head, so a peer that sends it byte by byte
  // gains no time.
  for (size_t size = 0; !parser_->With([](auto& parser) { return parser.is_header_done(); });) {
    if (size > kMaxHeadSize) {
      return Error("header too large", Violation::kHeadTooLarge);
    }
    ASSIGN_OR_RETURN(const size_t taken, Advance(deadline));
    size += taken;
  }
  // Beast would ignore any other coding, and take the body for the next request.
  if (kind_ == Kind::kRequests && !parser_->head.headers.Get("Transfer-Encoding").empty() &&
      !parser_->With([](auto& parser) { return parser.chunked(); })) {
    return Error("unsupported transfer encoding", Violation::kMalformed);
  }
  // From here on the parser's copy of the head is spent. Later questions about length or
  // keep-alive go to the parser's own state.
  return std::move(parser_->head);
}

Result<Body> Reader::ReadBody(size_t limit, const std::function<net::Deadline()>& deadline) {
  // Goes on at exactly `limit` bytes, to learn whether more follow. With a limit of 10, a body of
  // 10 bytes ends by Done and is whole, while an 11th byte ends the loop and marks it truncated.
  while (!Done() && parser_->body.size() <= limit) {
    RETURN_IF_ERROR(Advance(deadline()));
  }
  const bool truncated = parser_->body.size() > limit;
  if (truncated) {
    parser_->body.resize(limit);
  }
  return Body{.bytes = std::exchange(parser_->body, {}), .truncated = truncated};
}

bool Reader::Announces(size_t limit) const {
  // A chunked body has no length to announce and counts as 0 here, so its size shows only in
  // ReadBody.
  return parser_->With([](auto& parser) { return parser.content_length(); }).value_or(0) > limit;
}

bool Reader::Done() const {
  return parser_->With([](auto& parser) { return parser.is_done(); });
}

bool Reader::KeepAlive() const {
  return parser_->With([](auto& parser) { return parser.keep_alive(); });
}

std::string Reader::TakeReceived() {
  return std::exchange(received_, {}).substr(std::exchange(parsed_, 0));
}

Result<size_t> Reader::Advance(net::Deadline deadline) {
  const std::string_view pending = std::string_view(received_).substr(parsed_);
  // Starts as need_more, so that an empty buffer leads straight to Receive without a call of the
  // parser.
  error_code error = beast::error::need_more;
  size_t taken = 0;
  if (!pending.empty()) {
    taken = parser_->With([&](auto& parser) {
      return parser.put(boost::asio::const_buffer(pending.data(), pending.size()), error);
    });
    parsed_ += taken;
  }
  if (!error) {
    // Progress without a wait. The callers' loops decide whether the message needs another round.
    return taken;
  }
  // Beast sets no limit to the line that begins a chunk, nor to the trailer.
  if (error == beast::error::header_limit ||
      (error == beast::error::need_more && pending.size() - taken > kMaxHeadSize)) {
    return Error("header too large", Violation::kHeadTooLarge);
  }
  if (error != beast::error::need_more) {
    return Error(error.message(), Violation::kMalformed);
  }

  const auto received = Receive(deadline);
  if (received) {
    // The new bytes are not parsed yet; the next call does that. `pending` must not be used any
    // more, since Receive has changed the buffer under it.
    return taken;
  }
  if (!received.error().Is(net::Failure::kEndOfStream)) {
    return received.error();
  }
  // Only a response without a length ends with the stream.
  return parser_->With([&](auto& parser) -> Result<size_t> {
    if (!parser.is_header_done() || !parser.need_eof()) {
      return Error("unexpected EOF");
    }
    // Completes the message, so that Done becomes true and the loop in ReadBody ends.
    parser.put_eof(error);
    return taken;
  });
}

Result<> Reader::Receive(net::Deadline deadline) {
  // Drops what is parsed before adding more, so the buffer does not grow with the length of the
  // connection. Resetting parsed_ in the same step keeps the two in agreement even if the read
  // fails.
  received_.erase(0, std::exchange(parsed_, 0));
  std::array<char, 8192> buffer;  // Left uninitialised, so that only what is used takes memory.
  ASSIGN_OR_RETURN(const size_t size, conn_.Read(buffer, deadline));
  received_.append(buffer.data(), size);
  return {};
}

}  // namespace ostrel::http
