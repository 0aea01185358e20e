/*
 * Sends a POST over a fresh connection and parses the answer. Post checks the address before it
 * dials, then leaves writing and reading to Exchange, both under the one deadline taken at the
 * start. Failures up to the final head fail the whole call, while a later one is stored in the
 * response's body.
 */
#include "lib/http/client.h"

#include <algorithm>
#include <utility>

#include "lib/http/reader.h"
#include "lib/net/dial.h"
#include "lib/net/socket.h"
#include "lib/net/url_host.h"
#include "lib/text/strings.h"
#include "lib/text/unicode.h"

namespace ostrel::http {
namespace {

// Adds the default port: "h" becomes "h:80" and "[::1]" becomes "[::1]:80", while "h:81" and
// "[::1]:81" stay as they are.
std::string WithPort(std::string_view host) {
  const bool has_port = text::Contains(host, ":") && !host.ends_with(']');
  return fmt::format("{}{}", host, has_port ? "" : ":80");
}

// Addresses can come from outside, and a blank or a line break would change the request.
bool FitsRequestLine(std::string_view address) {
  return std::ranges::all_of(address, [](char c) { return c > ' ' && c <= '~'; });
}

Result<ClientResponse> Exchange(net::Conn& conn, std::string_view message, size_t limit,
                                net::Deadline deadline) {
  RETURN_IF_ERROR(conn.Write(message, deadline));
  Reader reader(conn, Reader::Kind::kResponses);
  Head head;
  // Interim answers are skipped, so a 100 followed by a 200 yields the 200.
  do {
    ASSIGN_OR_RETURN(head, reader.ReadHead(deadline));
  } while (head.status < 200 && conc::Clock::now() < deadline);

  ClientResponse response{.status = head.status,
                          .status_text = fmt::format("{} {}", head.status, head.reason)};
  if (auto body = reader.ReadBody(limit, [&] { return deadline; })) {
    response.body = std::move(body->bytes);
    response.truncated = body->truncated;
  } else {
    // The status is already known here, so the caller gets it together with the error.
    response.body = body.error();
  }
  return response;
}

}  // namespace

Result<> CheckAddress(std::string_view address) {
  if (!FitsRequestLine(address)) {
    return Errorf("invalid character in address {}", text::Quote(address));
  }
  ASSIGN_OR_RETURN(const net::HostPort parts,
                   net::SplitHostPort(WithPort(text::Cut(address, "/").before)));
  const auto reachable =
      net::IsURLHost(parts.host) ? net::CheckDialTarget(parts) : Error("invalid host");
  if (!reachable) {
    return Errorf("address {}: {}", text::Quote(address), reachable.error());
  }
  return {};
}

Result<ClientResponse> Post(const conc::Context& context, const ClientRequest& request) {
  RETURN_IF_ERROR(CheckAddress(request.address));
  const text::CutText address = text::Cut(request.address, "/");
  const std::string_view host = address.before;
  const net::Deadline deadline = net::After(request.timeout);
  ASSIGN_OR_RETURN(const auto conn, net::Dial(context, WithPort(host),
                                              std::min(deadline, net::After(net::kDialTimeout))));
  // Declared after the connection it refers to, and so destroyed before it.
  const net::CloseOnCancel interrupt(context, *conn);

  const std::string message = fmt::format(
      "POST /{} HTTP/1.1\r\nHost: {}\r\nContent-Type: {}\r\nContent-Length: {}\r\n"
      "Connection: close\r\n\r\n{}",
      address.after, host, request.content_type, request.body.size(), request.body);
  auto response = Exchange(*conn, message, request.response_limit, deadline);
  // Cancelling shows up as some failed read or write, which is reported as the cancellation. An
  // answer that was read completely is still returned.
  if (context.IsDone() && !(response && response->body)) {
    return conc::Canceled();
  }
  return response;
}

}  // namespace ostrel::http
