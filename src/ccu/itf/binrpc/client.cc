/*
 * Makes one blocking call: encodes the request, dials, sends it and decodes the answer. Encoding
 * comes first, so a call that the wire cannot carry fails without touching the network and has its
 * own kind of error.
 */
#include "ccu/itf/binrpc/client.h"

#include <utility>

#include "ccu/itf/binrpc/decoder.h"
#include "ccu/itf/binrpc/encode.h"
#include "ccu/itf/xmlrpc/fault.h"
#include "lib/net/dial.h"
#include "logging/logging.h"

namespace ostrel::ccu::itf::binrpc {
namespace {

constexpr logging::Logger kClientLog("binrpc-client");

}  // namespace

Client::Client(conc::Context context, std::string addr, Limits limits)
    : context_(std::move(context)), addr_(std::move(addr)), limits_(limits) {}

Result<Value> Client::Call(std::string_view method, const Values& params) const {
  kClientLog.Trace("Calling method {} on {} with parameters {}", method, addr_, params);
  const auto request = EncodeRequest(method, params);
  if (!request) {
    return Error(fmt::format("Encoding of request for {} failed: {}", addr_, request.error()),
                 xmlrpc::Unsendable());
  }
  const auto dialed = net::Dial(context_, addr_);
  if (!dialed) {
    return Errorf("Connecting to {} failed: {}", addr_, dialed.error());
  }
  net::Conn& conn = **dialed;
  // Declared after `dialed` and so destroyed before it, which means that the connection outlives
  // its watcher.
  const net::CloseOnCancel interrupt(context_, conn);

  if (const auto sent = conn.Write(*request, net::After(limits_.timeout)); !sent) {
    return Errorf("Sending of request to {} failed: {}", addr_, Cause(sent.error()));
  }

  // The decoder starts a timeout of its own, so the time spent on sending does not shorten the
  // wait for the answer.
  auto result = Decoder(conn, limits_).DecodeResponse();
  if (result) {
    kClientLog.Trace("Result: {}", *result);
  } else if (result.error().As<xmlrpc::MethodError>() != nullptr) {
    // A fault is the method's own answer, so it goes to the caller unchanged, with its
    // MethodError.
    kClientLog.Trace("Result: {}", result.error());
  } else {
    return Errorf("Decoding of response from {} failed: {}", addr_, Cause(result.error()));
  }
  return result;
}

}  // namespace ostrel::ccu::itf::binrpc
