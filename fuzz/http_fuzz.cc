// The input is all that a peer sends: a client's requests, with web-socket frames behind an
// upgrade, or a server's response. How it is cut into pieces on the way must make no difference.

#include <string>
#include <tuple>

#include "fuzz/support.h"
#include "lib/http/reader.h"
#include "lib/http/session.h"
#include "lib/websocket/conn.h"
#include "lib/websocket/upgrade.h"

namespace ostrel::fuzz {
namespace {

constexpr size_t kBodyLimit = 100;

// The peer never reads, so a write that finds no room must give up at once.
constexpr conc::Clock::duration kNoPatience{};

void ReadMessages(http::Upgraded upgraded, std::string& seen) {
  websocket::Conn conn(std::move(upgraded), kNoPatience);
  while (const auto piece = conn.Read()) {
    Check(piece->first || !piece->bytes.empty());
    seen += piece->first ? fmt::format("\nbinary={} ", piece->binary) : "";
    seen += piece->bytes;
  }
}

void Handle(http::ResponseWriter& writer, http::Request& request, std::string& seen) {
  Check(request.EscapedPath().starts_with('/'));
  seen += fmt::format("\n{} {}", request.method, request.target);
  for (const auto& [name, value] : request.headers.Fields()) {
    Check((name + value).find_first_of("\r\n") == std::string::npos);
    seen += fmt::format("\n{}: {}", name, value);
  }
  std::ignore = request.BasicAuth();
  std::ignore = request.QueryValues("q");

  if (request.target == "/ws") {
    if (auto upgraded = websocket::Upgrade(writer, request, "mqtt")) {
      ReadMessages(std::move(*upgraded), seen);
    }
  } else if (const auto body = request.read_body(kBodyLimit)) {
    Check(body->size() <= kBodyLimit);
    seen += *body;
    std::ignore = writer.Send(200, *body);
  }
}

// Both give a transcript of what was understood.
std::string Serve(net::Conn& conn) {
  std::string seen;
  const http::Headers none;
  http::Session(conn, conc::Context(), {.stall = kNoPatience}, none)
      .Serve([&](auto& writer, auto& request) { Handle(writer, request, seen); });
  return seen;
}

std::string ReadResponse(net::Conn& conn) {
  http::Reader reader(conn, http::Reader::Kind::kResponses);
  const auto head = reader.ReadHead(net::kNoDeadline);
  if (!head) {
    return {};
  }
  const auto body = reader.ReadBody(kBodyLimit, [] { return net::kNoDeadline; });
  return fmt::format("{} {}", head->status, body && !body->truncated ? body->bytes : "none");
}

}  // namespace

void Fuzz(std::string_view input) {
  const auto read = input.starts_with("HTTP/") ? ReadResponse : Serve;
  Check(read(Incoming(input).Conn()) == read(Incoming(input, 24).Conn()));
}

}  // namespace ostrel::fuzz
