#pragma once

#include <string_view>

#include "lib/result.h"

namespace ostrel::ccu::itf::xmlrpc {

// Receives the elements of a document in their order. Texts are UTF-8 and may arrive in pieces.
class XMLVisitor {
 public:
  virtual ~XMLVisitor() = default;

  virtual Result<> Open(std::string_view name) = 0;
  virtual void Text(std::string_view piece) = 0;
  virtual void Close() = 0;
};

// Reads a document, in the character set of its prolog, up to the end of its root element. Safe
// for hostile input: a DOCTYPE is an error, and the parser's own memory is bounded. Thread-safe.
Result<> ReadXML(std::string_view document, XMLVisitor& visitor);

}  // namespace ostrel::ccu::itf::xmlrpc
