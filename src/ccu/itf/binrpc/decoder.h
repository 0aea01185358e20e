#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ccu/itf/binrpc/wire.h"
#include "ccu/itf/xmlrpc/decode.h"
#include "lib/net/conn.h"
#include "lib/result.h"

namespace ostrel::ccu::itf::binrpc {

// Reads one message from a connection, and waits for no byte beyond its last element. No length on
// the wire is trusted: memory grows only with what has arrived. For one thread.
class Decoder {
 public:
  // The time for the whole message starts now. At the size limit the stream counts as ended.
  Decoder(net::Conn& conn, const Limits& limits);

  Result<xmlrpc::MethodCall> DecodeRequest();

  // A fault is an error with an xmlrpc::MethodError.
  Result<Value> DecodeResponse();

 private:
  Result<MessageType> ReadHeader(std::string_view hex_suffix);
  Error ReadFault();

  // `depth` counts the arrays and structs around what is read.
  Result<Value> ReadValue(size_t depth);
  Result<Values> ReadValues(size_t depth);
  Result<Value> ReadStruct(size_t depth);
  Result<std::string> ReadText();

  // The bytes stay valid until the next read. `what` names them in an error.
  Result<std::string_view> Take(size_t size, std::string_view what);
  Result<std::uint32_t> TakeWord(std::string_view what);
  Result<> Receive();

  net::Conn& conn_;
  net::Deadline deadline_;
  size_t size_limit_;
  std::string received_;
  size_t position_ = 0;
};

}  // namespace ostrel::ccu::itf::binrpc
