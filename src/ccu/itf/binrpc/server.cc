#include "ccu/itf/binrpc/server.h"

#include <utility>

#include "ccu/itf/binrpc/decoder.h"
#include "ccu/itf/binrpc/encode.h"
#include "logging/logging.h"

namespace ostrel::ccu::itf::binrpc {
namespace {

constexpr logging::Logger kLog("binrpc-server");

// Logs what the peer is about to be told, or why it will be told nothing.
Result<std::string> EncodeAnswer(std::string_view peer, const Result<Value>& result) {
  auto answer = result ? EncodeResponse(*result) : EncodeFault(result.error());
  if (result && answer) {
    kLog.Trace("Sending response to {}: {}", peer, *result);
  } else if (result) {
    kLog.Error("Encoding of response {} failed: {}", *result, answer.error());
  } else if (answer) {
    kLog.Warning("Sending error response to {}: {}", peer, result.error());
  } else {
    kLog.Error("Encoding of fault response {} failed: {}", result.error(), answer.error());
  }
  return answer;
}

}  // namespace

Server::Server(const xmlrpc::BasicDispatcher& dispatcher, std::string addr,
               std::function<void(Error)> serve_err, Limits limits)
    : dispatcher_(dispatcher),
      addr_(std::move(addr)),
      serve_err_(std::move(serve_err)),
      limits_(limits) {}

Result<> Server::Start() {
  kLog.Info("Starting BIN-RPC server on address {}", addr_);
  auto listener = net::Listener::Listen(addr_);
  if (!listener) {
    return Errorf("Listen on address {} failed: {}", addr_, listener.error());
  }
  listener_ = std::move(*listener);
  acceptor_ = conc::DaemonFunc([this](const conc::Context& context) { Accept(context); });
  return {};
}

void Server::Stop() {
  if (acceptor_.joinable()) {
    kLog.Debug("Shutting down BIN-RPC server");
    acceptor_ = {};
    listener_.reset();
  }
}

void Server::Accept(const conc::Context& context) {
  const auto served = listener_->Serve(
      context, connections_,
      [this](const conc::Context& /*context*/, const auto& conn) { ServeCall(*conn); },
      [](const Error& error) { kLog.Trace("Accept failed: {}", error); });
  if (!served) {
    serve_err_(served.error());
  }
}

void Server::ServeCall(net::Conn& conn) const {
  const std::string& peer = conn.RemoteAddr();
  kLog.Trace("Request received from {}", peer);
  auto call = Decoder(conn, limits_).DecodeRequest();
  if (!call) {
    kLog.Error("Decoding of request from {} failed: {}", peer, call.error());
    return;
  }
  kLog.Trace("Received call from {} of method {} with parameters {}", peer, call->method_name,
             call->params);
  const auto result = dispatcher_.Dispatch(call->method_name, Value(std::move(call->params)));
  const auto answer = EncodeAnswer(peer, result);
  if (!answer) {
    return;
  }
  if (const auto sent = conn.Write(*answer, net::After(limits_.timeout)); !sent) {
    kLog.Warning("Sending of response for {} failed: {}", peer, sent.error());
  }
}

}  // namespace ostrel::ccu::itf::binrpc
