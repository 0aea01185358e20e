#pragma once

#include <optional>
#include <string_view>

#include "lib/conc/context.h"
#include "lib/http/message.h"
#include "lib/http/reader.h"
#include "lib/http/server.h"
#include "lib/net/conn.h"
#include "lib/net/dial.h"

namespace ostrel::http {

// The server's side of one connection, on that connection's thread.
class Session final : private ResponseWriter {
 public:
  // Once `draining` is cancelled, the connection ends as soon as no request is running. Every
  // answer carries `always`, which must outlive the session.
  Session(net::Conn& conn, conc::Context draining, const Timeouts& timeouts, const Headers& always);

  void Serve(const Handler& handler);

 private:
  // What is known of the request being served.
  struct Exchange {
    int version = 11;
    bool head_only = false;
    bool expects_continue = false;
    bool keep_alive = false;
    bool answered = false;
  };

  Result<> Send(int status, std::string_view body) override;
  Result<Upgraded> SwitchProtocols() override;

  Result<Head> NextHead();
  void Dispatch(const Handler& handler, Head head);
  Result<std::string> ReadBody(size_t limit);
  std::string ResponseHead(int status);
  Result<> Write(std::string_view bytes);
  void Linger();

  net::Conn& conn_;
  conc::Context draining_;
  Timeouts timeouts_;
  const Headers& always_;
  Reader reader_;
  Exchange exchange_;
  std::optional<net::CloseOnCancel> upgraded_;
};

}  // namespace ostrel::http
