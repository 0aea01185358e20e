/*
 * Takes one HTTP request through to its answer: refuse browsers, read and decode the body,
 * dispatch the call, encode the result. A refusal, or a body that cannot be read or decoded, ends
 * the request early with its own status, while the error of a failing method is encoded as a fault
 * and sent like a result.
 */
#include "ccu/itf/xmlrpc/handler.h"

#include <string>
#include <utility>

#include "ccu/itf/xmlrpc/decode.h"
#include "ccu/itf/xmlrpc/encode.h"
#include "ccu/itf/xmlrpc/log.h"
#include "lib/http/site.h"

namespace ostrel::ccu::itf::xmlrpc {
namespace {

// Logs a failure, and returns the text for the client.
Result<MethodCall> ReceiveCall(http::Request& request, size_t size_limit) {
  const auto body = request.read_body(size_limit);
  if (!body) {
    kServerLog.Error("Reading of request failed from {}: {}", request.remote_addr, body.error());
    // The text for the client leaves out the address that the log names.
    return Errorf("Reading of request failed: {}", body.error());
  }
  kServerLog.Trace("Request XML: {}", *body);
  auto call = DecodeCall(*body);
  if (!call) {
    kServerLog.Error("Decoding of request from {} failed: {}", request.remote_addr, call.error());
    return Errorf("Decoding of request failed: {}", call.error());
  }
  return call;
}

void Respond(http::ResponseWriter& writer, std::string_view peer, const Result<Value>& result) {
  if (!result) {
    kServerLog.Warning("Sending error response to {}: {}", peer, result.error());
  }
  const auto response = result ? EncodeResponse(*result) : EncodeFault(result.error());
  // Happens when a result or an error message holds a character beyond ISO-8859-1, or a result
  // holds an integer beyond 32 bits. A fault could fail to encode in the same way, so the client
  // gets plain text.
  if (!response) {
    kServerLog.Error("Encoding of response for {} failed: {}", peer, response.error());
    writer.SendText(500, fmt::format("Encoding of response failed: {}", response.error()));
    return;
  }
  kServerLog.Trace("Response XML: {}", *response);
  writer.headers.Set("Content-Type", kContentType);
  // By now nothing else can be told to the client, so a failure is only logged.
  if (const auto sent = writer.Send(200, *response); !sent) {
    kServerLog.Warning("Sending of response for {} failed: {}", peer, sent.error());
  }
}

}  // namespace

http::Handler NewHandler(const BasicDispatcher& dispatcher, size_t request_size_limit) {
  return [&dispatcher, request_size_limit](http::ResponseWriter& writer, http::Request& request) {
    kServerLog.Trace("Request received from {}, URI {}", request.remote_addr, request.target);
    // The CCU sends no login, and any page in the home network could have a browser post calls.
    if (http::FromBrowser(request)) {
      const std::string origin = http::PageOrigin(request);
      kServerLog.Warning("Call from a browser refused: address {}, origin {}", request.remote_addr,
                         origin.empty() ? "unknown" : origin);
      writer.SendText(403, "Calls from browsers are refused");
      return;
    }
    auto call = ReceiveCall(request, request_size_limit);
    if (!call) {
      writer.SendText(400, call.error().Message());
      return;
    }
    // The parameters become one array value, the form in which methods take them. The move leaves
    // method_name intact.
    const auto result = dispatcher.Dispatch(call->method_name, Value(std::move(call->params)));
    Respond(writer, request.remote_addr, result);
  };
}

}  // namespace ostrel::ccu::itf::xmlrpc
