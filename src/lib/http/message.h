#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/net/conn.h"
#include "lib/result.h"

// What a handler sees of an HTTP exchange.
namespace ostrel::http {

// Header fields in their order. Names are compared without regard to case.
class Headers {
 public:
  using Field = std::pair<std::string, std::string>;

  // The first value, or the empty text.
  std::string_view Get(std::string_view name) const;

  bool Has(std::string_view name) const;

  // Whether a field of this name lists `token`, in any case, among its comma-separated values.
  bool HasToken(std::string_view name, std::string_view token) const;

  void Add(std::string_view name, std::string_view value);
  void Set(std::string_view name, std::string_view value);

  const std::vector<Field>& Fields() const { return fields_; }

 private:
  std::vector<Field>::const_iterator Find(std::string_view name) const;

  std::vector<Field> fields_;
};

struct Credentials {
  std::string user;
  std::string password;
};

struct Request {
  std::string method;
  std::string target;  // The path, which begins with "/", and the query, both still escaped.
  Headers headers;
  std::string remote_addr;
  bool secure = false;  // Whether it came over TLS.

  // Receives the body, once. More than `limit` bytes fail with "http: request body too large".
  std::function<Result<std::string>(size_t limit)> read_body;

  std::string_view EscapedPath() const;
  std::string_view RawQuery() const;

  // All values of a query parameter in their order, decoded. Malformed pairs are ignored.
  std::vector<std::string> QueryValues(std::string_view name) const;

  std::optional<Credentials> BasicAuth() const;
};

// A connection that no longer speaks HTTP. It is the handler's until that returns, and is closed
// then or when the server shuts down.
struct Upgraded {
  net::Conn& conn;
  std::string received;  // What had already arrived behind the request.
};

// Answers one request, with one call of Send, SendText or SwitchProtocols.
class ResponseWriter {
 public:
  virtual ~ResponseWriter() = default;

  // Adds Content-Length, and leaves the body out in the answer to HEAD.
  virtual Result<> Send(int status, std::string_view body) = 0;

  // Answers 101.
  virtual Result<Upgraded> SwitchProtocols() = 0;

  // Sends one line of plain text, as for an error. Nobody is left to tell if that fails.
  void SendText(int status, std::string_view line);

  Headers headers;
};

// Runs on the connection's own thread, so it may block. An exception costs that request only.
using Handler = std::function<void(ResponseWriter&, Request&)>;

void NotFound(ResponseWriter& writer);

// Sends the client on to the same path with a slash at its end, where relative links work.
void RedirectToDirectory(ResponseWriter& writer, const Request& request);

// "Not Found" for 404.
std::string_view ReasonPhrase(int status);

}  // namespace ostrel::http
