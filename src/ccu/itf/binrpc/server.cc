#include "ccu/itf/binrpc/server.h"

#include <utility>

#include "ccu/itf/binrpc/decoder.h"
#include "ccu/itf/binrpc/encode.h"
#include "logging/logging.h"

namespace ostrel::ccu::itf::binrpc {
namespace {

constexpr logging::Logger kServerLog("binrpc-server");

// Logs what the peer is about to be told, or why it will be told nothing.
Result<std::string> EncodeAnswer(std::string_view peer, const Result<Value>& result) {
  auto answer = result ? EncodeResponse(*result) : EncodeFault(result.error());
  if (result && answer) {
    kServerLog.Trace("Sending response to {}: {}", peer, *result);
  } else if (result) {
    kServerLog.Error("Encoding of response {} failed: {}", *result, answer.error());
  } else if (answer) {
    kServerLog.Warning("Sending error response to {}: {}", peer, result.error());
  } else {
    kServerLog.Error("Encoding of fault response {} failed: {}", result.error(), answer.error());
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
  kServerLog.Info("Starting BIN-RPC server on address {}", addr_);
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
    kServerLog.Debug("Shutting down BIN-RPC server");
    acceptor_ = {};
    listener_.reset();
  }
}

void Server::Accept(const conc::Context& context) {
  const auto served = listener_->Serve(
      context, connections_,
      [this](const conc::Context& /*context*/, const auto& conn) { ServeCall(*conn); },
      [](const Error& error) { kServerLog.Trace("Accept failed: {}", error); });
  if (!served) {
    serve_err_(served.error());
  }
}

void Server::ServeCall(net::Conn& conn) const {
  const std::string& peer = conn.RemoteAddr();
  kServerLog.Trace("Request received from {}", peer);
  auto call = Decoder(conn, limits_).DecodeRequest();
  if (!call) {
    kServerLog.Error("Decoding of request from {} failed: {}", peer, call.error());
    return;
  }
  kServerLog.Trace("Received call from {} of method {} with parameters {}", peer, call->method_name,
                   call->params);
  const auto result = dispatcher_.Dispatch(call->method_name, Value(std::move(call->params)));
  const auto answer = EncodeAnswer(peer, result);
  if (!answer) {
    return;
  }
  if (const auto sent = conn.Write(*answer, net::After(limits_.timeout)); !sent) {
    kServerLog.Warning("Sending of response for {} failed: {}", peer, sent.error());
  }
}

}  // namespace ostrel::ccu::itf::binrpc
