/*
 * Turns a MethodError into an Error, an Error into a fault struct, and such a struct back into a
 * MethodError.
 */
#include "ccu/itf/xmlrpc/fault.h"

#include "ccu/itf/xmlrpc/query.h"

namespace ostrel::ccu::itf::xmlrpc {

// The fault goes along as the detail, so NewFault can find it again and pass on code and message
// unchanged.
Error ToError(const MethodError& fault) {
  return {fmt::format("RPC fault (code: {}, message: {})", fault.code, fault.message), fault};
}

Value NewFault(const Error& error) {
  const auto* fault = error.As<MethodError>();
  return Value(Members{
      {"faultCode", NewInt(fault != nullptr ? fault->code : -1)},
      {"faultString", NewString(fault != nullptr ? fault->message : error.Message())},
  });
}

Result<MethodError> ReadFault(const Value& fault) {
  const Query query(fault);
  MethodError error{.code = query.Key("faultCode").Int(),
                    .message = std::string(query.Key("faultString").String())};
  RETURN_IF_ERROR(query.Err());
  return error;
}

}  // namespace ostrel::ccu::itf::xmlrpc
