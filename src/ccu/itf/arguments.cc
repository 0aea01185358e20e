/*
 * Checks the number of a call's arguments before a method reads them, turns a failed read into an
 * error that names the method, and builds replies for methods without a result.
 */
#include "ccu/itf/arguments.h"

#include <string>
#include <utility>

#include "ccu/itf/log.h"

namespace ostrel::ccu::itf {

using xmlrpc::Value;

Result<Arguments> Arguments::Check(const Signature& signature, const Value& args) {
  const size_t count = args.Array().size();
  if (count < signature.min_count || count > signature.max_count) {
    return Errorf("Expected {} for {} method: {}", signature.expected, signature.name, count);
  }
  return Arguments(signature, args);
}

Result<> Arguments::Err() const {
  if (query_.Err()) {
    return {};
  }
  return Errorf("Invalid {} for {} method: {}", signature_->invalid, signature_->name,
                query_.Err().error());
}

void AddFixedReply(xmlrpc::BasicDispatcher& dispatcher, std::string_view name, Value reply) {
  // The handler outlives this function, so it owns the name and the reply, and returns a copy of
  // the reply from each call.
  dispatcher.Handle(name, [name = std::string(name), reply = std::move(reply)](const Value& args) {
    kServerLog.Debug("Call of method {} received, arguments: {}", name, args);
    return reply;
  });
}

Result<Value> EmptyReply(const Result<>& outcome) {
  RETURN_IF_ERROR(outcome);
  return Value();
}

}  // namespace ostrel::ccu::itf
