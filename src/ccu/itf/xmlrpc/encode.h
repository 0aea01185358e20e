#pragma once

#include <string>
#include <string_view>

#include "ccu/itf/xmlrpc/value.h"
#include "lib/result.h"

// Writes whole documents in ISO-8859-1. A character that it lacks or that XML forbids is an error,
// and so is an integer beyond 32 bits.
namespace ostrel::ccu::itf::xmlrpc {

Result<std::string> EncodeCall(std::string_view method, const Values& params);
Result<std::string> EncodeResponse(const Value& result);
Result<std::string> EncodeFault(const Error& error);

// Whether a text in a document can hold the character.
bool Carries(char32_t code);

// Fails, naming the first character of `text` that a document cannot hold.
Result<> CheckText(std::string_view text);

}  // namespace ostrel::ccu::itf::xmlrpc
