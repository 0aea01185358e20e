/*
 * Answers one HTTP request: an Exchange receives the body, lets a Dispatcher work on the path
 * behind the prefix, and sends either the reply or the error as JSON. It lives for that request
 * alone, whereas the statistics it counts in belong to the Handler and add up over all requests.
 */
#include "kelo/server/handler.h"

#include <string>
#include <string_view>

#include "kelo/encoding/encode.h"
#include "kelo/error.h"
#include "kelo/server/dispatcher.h"
#include "kelo/server/log.h"
#include "kelo/server/request_log.h"
#include "lib/text/path.h"

namespace ostrel::kelo::server {
namespace {

// One request from its arrival to its answer, with the counting and logging on the way.
class Exchange {
 public:
  // The request is counted before anything can fail, so refused ones count too, and a request that
  // reads the statistics finds itself in the number.
  Exchange(http::ResponseWriter& writer, http::Request& request, HandlerStats& stats)
      : writer_(writer), request_(request), stats_(stats), log_(request) {
    log_.Arrived();
    ++stats_.requests;
  }

  Result<Reply> Process(Service& service, const Settings& settings,
                        const AccessFilter& may_access) {
    const std::string_view path = request_.EscapedPath();
    // Comes before the body is received, so a request outside the prefix is refused without
    // reading it.
    if (!path.starts_with(settings.url_prefix)) {
      return NewErrorf(kNotFound, "URL prefix does not match: {}",
                       text::PathUnescape(path).value_or(std::string(path)));
    }
    RETURN_IF_ERROR(Receive(settings.request_size_limit));
    return Dispatcher(service, settings, may_access, request_, body_)
        .Serve(path.substr(settings.url_prefix.size()));
  }

  void SendReply(const Reply& reply) {
    // Count and log entry precede the sending and so include a reply that then fails to be sent.
    stats_.response_bytes += reply.body.size();
    log_.Succeeded(reply.status, reply.body);
    if (const auto sent = Send(reply); !sent) {
      kLog.Warning("Sending response to {} failed: {}", request_.remote_addr, sent.error());
    }
  }

  void SendError(const Error& error) {
    log_.Failed(error);
    const Reply reply{.status = StatusCode(error), .body = encoding::ErrorToBytes(error)};
    if (const auto sent = Send(reply); !sent) {
      kLog.Warning("Sending error response to {} failed: {}", request_.remote_addr, sent.error());
      // An error response that could not be sent is left out of both counters below.
      return;
    }
    ++stats_.error_responses;
    stats_.response_bytes += reply.body.size();
  }

 private:
  Result<> Receive(size_t limit) {
    auto body = request_.read_body(limit);
    if (!body) {
      return NewErrorf(kBadRequest, "Receiving of request failed: {}", body.error());
    }
    body_ = std::move(*body);
    // Reached only with a complete body; one above the limit is answered with 400 and adds no
    // bytes.
    stats_.request_bytes += body_.size();
    log_.Received(body_);
    return {};
  }

  Result<> Send(const Reply& reply) {
    writer_.headers.Set("Content-Type", reply.content_type);
    // Keeps browsers from guessing another type, so that a value sent as plain text is not run as
    // HTML.
    writer_.headers.Set("X-Content-Type-Options", "nosniff");
    return writer_.Send(reply.status, reply.body);
  }

  http::ResponseWriter& writer_;
  http::Request& request_;
  HandlerStats& stats_;
  std::string body_;
  RequestLog log_;
};

}  // namespace

void Handler::ServeHTTP(http::ResponseWriter& writer, http::Request& request,
                        const AccessFilter& may_access) {
  // Exactly one of the two Send methods runs, so the request gets a single response.
  Exchange exchange(writer, request, stats_);
  if (const auto reply = exchange.Process(service_, settings_, may_access)) {
    exchange.SendReply(*reply);
  } else {
    exchange.SendError(reply.error());
  }
}

}  // namespace ostrel::kelo::server
