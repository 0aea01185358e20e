/*
 * Serves the requests of one connection in turn. Serve clears the exchange and the response
 * headers, takes the next head from the reader and has Dispatch run the handler, which answers
 * through Send or SwitchProtocols. These steps share exchange_: `answered` admits a single answer,
 * and `keep_alive` decides whether the loop goes round again. Once it ends, the connection is
 * closed.
 */
#include "lib/http/session.h"

#include <array>
#include <ctime>
#include <utility>

#include "lib/http/log.h"
#include "lib/text/strings.h"

namespace ostrel::http {
namespace {

// How long a client may go on sending a request that has already been answered.
constexpr std::chrono::seconds kLingerTime{5};

// A body up to this size goes out in one piece with the head.
constexpr size_t kMaxGatheredBody = size_t{16} << 10;

// Formats the time anew only when the second has changed. Text and time are kept per thread, so no
// lock is needed, but the view holds only until the same thread's next call.
std::string_view Date() {
  thread_local std::time_t formatted_for = 0;
  thread_local std::array<char, 32> text{};
  if (const std::time_t now = std::time(nullptr); now != std::exchange(formatted_for, now)) {
    std::tm utc{};
    std::strftime(text.data(), text.size(), "%a, %d %b %Y %H:%M:%S GMT", gmtime_r(&now, &utc));
  }
  return text.data();
}

// A server must accept "http://host/path" for "/path".
std::string OriginForm(std::string target) {
  if (target.starts_with("http://") || target.starts_with("https://")) {
    return "/" + std::string(text::Cut(text::Cut(target, "//").after, "/").after);
  }
  return target;
}

}  // namespace

Session::Session(net::Conn& conn, conc::Context draining, const Timeouts& timeouts,
                 const Headers& always)
    : conn_(conn),
      draining_(std::move(draining)),
      timeouts_(timeouts),
      always_(always),
      reader_(conn, Reader::Kind::kRequests) {}

void Session::Serve(const Handler& handler) {
  do {
    // Also unsets keep_alive, so that the loop ends if no head arrives.
    exchange_ = {};
    headers = {};
    auto head = NextHead();
    if (head) {
      Dispatch(handler, std::move(*head));
    } else if (head.error().As<Violation>() != nullptr) {
      // Only a fault in what the client sent is answered. After a lost connection or a timeout
      // there is no reply.
      const int status = head.error().Is(Violation::kHeadTooLarge) ? 431 : 400;
      SendText(status, ReasonPhrase(status));
    }
  } while (exchange_.keep_alive);

  // `answered` is tested first because Done needs a parser, and there is none before the first
  // ReadHead.
  if (exchange_.answered && !reader_.Done()) {
    Linger();
  }
  conn_.Close();
}

Result<Head> Session::NextHead() {
  // Lasts only until the head is read, so draining closes a waiting connection but does not
  // interrupt a running handler.
  const net::CloseOnCancel while_idle(draining_, conn_);
  if (auto secured = conn_.Handshake(net::After(timeouts_.head)); !secured) {
    kLog.Debug("TLS handshake with {} failed: {}", conn_.RemoteAddr(), secured.error());
    return secured.error();
  }
  RETURN_IF_ERROR(reader_.AwaitMessage());
  // The time for the head starts once its first byte is there; idle time before it does not count.
  return reader_.ReadHead(net::After(timeouts_.head));
}

void Session::Dispatch(const Handler& handler, Head head) {
  // Must be filled before the moves below take the method and headers out of `head`.
  exchange_ = {
      .version = head.version,
      .head_only = head.method == "HEAD",
      .expects_continue = head.version >= 11 && head.headers.HasToken("Expect", "100-continue"),
      .keep_alive = reader_.KeepAlive()};
  Request request{.method = std::move(head.method),
                  .target = OriginForm(std::move(head.target)),
                  .headers = std::move(head.headers),
                  .remote_addr = conn_.RemoteAddr(),
                  .secure = conn_.Secure(),
                  .read_body = [this](size_t limit) { return ReadBody(limit); }};
  if (!request.target.starts_with('/')) {
    SendText(400, ReasonPhrase(400));
    return;
  }
  try {
    handler(*this, request);
  } catch (const std::exception& exception) {
    kLog.Error("Serving of request from {} failed: {}", request.remote_addr, exception.what());
    // If an answer had begun, it may be incomplete, and the connection cannot go on. Otherwise the
    // 500 below is sent and the connection may stay.
    exchange_.keep_alive = exchange_.keep_alive && !exchange_.answered;
  }
  if (!exchange_.answered) {
    // Drops fields that the handler had set for an answer it never gave.
    headers = {};
    SendText(500, ReasonPhrase(500));
  }
}

Result<std::string> Session::ReadBody(size_t limit) {
  // Checked before "100 Continue" goes out, so that a client is not invited to send a body that
  // will be refused. The exchange below sends that line at most once.
  if (!reader_.Announces(limit)) {
    if (std::exchange(exchange_.expects_continue, false) && !reader_.Done()) {
      RETURN_IF_ERROR(Write("HTTP/1.1 100 Continue\r\n\r\n"));
    }
    ASSIGN_OR_RETURN(Body body,
                     reader_.ReadBody(limit, [this] { return net::After(timeouts_.stall); }));
    if (!body.truncated) {
      return std::move(body.bytes);
    }
  }
  return Error("http: request body too large");
}

Result<> Session::Send(int status, std::string_view body) {
  // Set before anything is written, so a failed write still counts as the answer and Dispatch does
  // not send a 500 behind it.
  if (std::exchange(exchange_.answered, true)) {
    return Error("http: request is already answered");
  }
  // Behind a body that nobody has read, the next request cannot be found.
  exchange_.keep_alive = exchange_.keep_alive && reader_.Done() && !draining_.IsDone();
  if (!exchange_.keep_alive) {
    headers.Set("Connection", "close");
  } else if (exchange_.version == 10) {
    // HTTP/1.0 closes by default, so staying open must be said; in 1.1 it goes without saying.
    headers.Set("Connection", "keep-alive");
  }
  headers.Set("Content-Length", fmt::to_string(body.size()));

  std::string head = ResponseHead(status);
  if (exchange_.head_only) {
    return Write(head);
  }
  if (body.size() <= kMaxGatheredBody) {
    return Write(head.append(body));
  }
  RETURN_IF_ERROR(Write(head));
  return Write(body);
}

Result<Upgraded> Session::SwitchProtocols() {
  // Done is tested first: a refusal because of an unread body leaves `answered` unset, and the
  // handler can still send an ordinary answer.
  if (!reader_.Done() || std::exchange(exchange_.answered, true)) {
    return Error("http: request cannot be upgraded");
  }
  exchange_.keep_alive = false;
  // Kept in a member to outlast this call, so that draining closes the connection while the
  // handler is using it.
  upgraded_.emplace(draining_, conn_);
  RETURN_IF_ERROR(Write(ResponseHead(101)));
  return Upgraded{.conn = conn_, .received = reader_.TakeReceived()};
}

std::string Session::ResponseHead(int status) {
  // Applied last, so these replace the handler's fields of the same names.
  for (const auto& [name, value] : always_.Fields()) {
    headers.Set(name, value);
  }
  std::string head = fmt::format("HTTP/1.{} {} {}\r\nDate: {}\r\n", exchange_.version % 10, status,
                                 ReasonPhrase(status), Date());
  for (const auto& [name, value] : headers.Fields()) {
    head.append(name).append(": ").append(value).append("\r\n");
  }
  head += "\r\n";
  return head;
}

Result<> Session::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    // Each piece gets a new deadline, so a slow client is dropped only when it takes nothing for
    // the whole stall time.
    auto size = conn_.WriteSome(bytes, net::After(timeouts_.stall));
    if (!size) {
      exchange_.keep_alive = false;
      return std::move(size.error());
    }
    bytes.remove_prefix(*size);
  }
  return {};
}

// Closing with unread input resets the connection, and the client would lose the answer.
void Session::Linger() {
  const net::CloseOnCancel interrupt(draining_, conn_);
  // Ends our side first, so the client sees that the answer is complete while its own bytes are
  // still being read.
  conn_.CloseWrite();
  const net::Deadline deadline = net::After(kLingerTime);
  std::array<char, 8192> discarded{};
  // One deadline covers all reads, so a client that keeps sending cannot hold the thread beyond
  // it. A failed read, as at the end of the stream, stops earlier.
  while (conc::Clock::now() < deadline && conn_.Read(discarded, deadline)) {
  }
}

}  // namespace ostrel::http
