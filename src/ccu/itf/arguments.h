#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "ccu/itf/xmlrpc/dispatcher.h"
#include "ccu/itf/xmlrpc/query.h"
#include "lib/result.h"

// What the methods of the two layers share.
namespace ostrel::ccu::itf {

// How many arguments a method takes, and the words in which it complains about them.
struct Signature {
  std::string_view name;
  size_t min_count;
  size_t max_count;
  std::string_view expected;
  std::string_view invalid = "argument(s)";
};

// The arguments of one call. A method reads all of them, and then asks Err once.
class Arguments {
 public:
  // Fails for the wrong number. Refers to both arguments.
  static Result<Arguments> Check(const Signature& signature, const xmlrpc::Value& args);

  std::string_view Method() const { return signature_->name; }
  size_t Count() const { return query_.Unwrap().Array().size(); }
  xmlrpc::Query operator[](size_t index) const { return query_.Idx(index); }

  // The first failed read.
  Result<> Err() const;

 private:
  Arguments(const Signature& signature, const xmlrpc::Value& args)
      : signature_(&signature), query_(args) {}

  const Signature* signature_;
  xmlrpc::Query query_;
};

template <typename Layer>
struct LayerMethod {
  Signature signature;
  Result<xmlrpc::Value> (*serve)(Layer& layer, const Arguments& args);
};

// Keeps references to `layer` and `methods`.
template <typename Layer>
void AddMethods(xmlrpc::BasicDispatcher& dispatcher, Layer& layer,
                std::span<const LayerMethod<Layer>> methods) {
  for (const LayerMethod<Layer>& method : methods) {
    dispatcher.Handle(method.signature.name,
                      [&layer, &method](const xmlrpc::Value& args) -> Result<xmlrpc::Value> {
                        ASSIGN_OR_RETURN(const auto checked,
                                         Arguments::Check(method.signature, args));
                        return method.serve(layer, checked);
                      });
  }
}

// Adds a method that the CCU calls but Ostrel has no use for. It takes any arguments.
void AddFixedReply(xmlrpc::BasicDispatcher& dispatcher, std::string_view name, xmlrpc::Value reply);

// The answer of an operation that has no result.
Result<xmlrpc::Value> EmptyReply(const Result<>& outcome);

}  // namespace ostrel::ccu::itf
