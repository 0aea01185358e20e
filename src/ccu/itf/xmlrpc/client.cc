/*
 * Carries out a remote call as one HTTP POST: the parameters are encoded to XML, sent, and the
 * response is decoded to a single value or an error. Failures at each stage become errors that
 * name the address, except for faults, which are converted from what the remote side reported.
 */
#include "ccu/itf/xmlrpc/client.h"

#include <utility>

#include "ccu/itf/xmlrpc/decode.h"
#include "ccu/itf/xmlrpc/encode.h"
#include "ccu/itf/xmlrpc/fault.h"
#include "ccu/itf/xmlrpc/log.h"
#include "lib/http/client.h"

namespace ostrel::ccu::itf::xmlrpc {

Client::Client(conc::Context context, std::string addr, size_t response_size_limit)
    : context_(std::move(context)),
      addr_(std::move(addr)),
      response_size_limit_(response_size_limit) {}

Result<Value> Client::Call(std::string_view method, const Values& params) const {
  kClientLog.Trace("Calling method {} on {}", method, addr_);
  const auto request = EncodeCall(method, params);
  if (!request) {
    // Unsendable marks this failure alone, so that a caller can tell it from those after which a
    // repeated call may succeed.
    return Error(fmt::format("Encoding of request for {} failed: {}", addr_, request.error()),
                 Unsendable());
  }
  kClientLog.Trace("Request XML: {}", *request);
  ASSIGN_OR_RETURN(const std::string response, Post(*request));
  kClientLog.Trace("Response XML: {}", response);
  return ReadResult(response);
}

Result<std::string> Client::Post(std::string_view request) const {
  auto response = http::Post(context_, {.address = addr_,
                                        .content_type = kContentType,
                                        .body = request,
                                        .response_limit = response_size_limit_});
  // Three things can fail in turn: the exchange, the status and the reading of the body, which is
  // a result of its own. The status comes first, so an unsuccessful one is reported even if the
  // body could not be read.
  if (!response) {
    return Errorf("HTTP request failed on {}: {}", addr_, response.error());
  }
  if (!response->Successful()) {
    return Errorf("HTTP request failed on {} with code: {}", addr_, response->status_text);
  }
  if (!response->body) {
    return Errorf("Reading of response failed from {}: {}", addr_, response->body.error());
  }
  return std::move(response->body);
}

Result<Value> Client::ReadResult(std::string_view document) const {
  auto response = DecodeResponse(document);
  if (!response) {
    return Errorf("Decoding of response from {} failed: {}", addr_, response.error());
  }
  // The fault is looked at before the parameters, since a fault response has none and would
  // otherwise be reported as lacking them.
  if (!response->fault.Is(Kind::kAbsent)) {
    const auto fault = ReadFault(response->fault);
    return fault ? ToError(*fault) : Errorf("Invalid XML-RPC fault response: {}", fault.error());
  }
  if (response->params.size() != 1) {
    return Errorf("Invalid or no parameters in response from {}", addr_);
  }
  return std::move(response->params.front());
}

}  // namespace ostrel::ccu::itf::xmlrpc
