#pragma once

#include <string>
#include <string_view>

#include "ccu/itf/binrpc/wire.h"
#include "lib/result.h"

// Writes whole messages. What the wire cannot carry is an error: an integer beyond 32 bits, NaN,
// an infinity, or a character that ISO-8859-1 lacks.
namespace ostrel::ccu::itf::binrpc {

Result<std::string> EncodeRequest(std::string_view method, const Values& params);
Result<std::string> EncodeResponse(const Value& result);
Result<std::string> EncodeFault(const Error& error);

}  // namespace ostrel::ccu::itf::binrpc
