#include "ccu/itf/xmlrpc/xml.h"

#include <expat.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

#include "ccu/itf/xmlrpc/charset.h"
#include "lib/c_ptr.h"

namespace ostrel::ccu::itf::xmlrpc {
namespace {

// Expat copies what it is fed, and remembers every name of an element or attribute at ten times
// its size. So it is fed in pieces, and gets an allowance of which real documents use a fraction.
constexpr size_t kPieceSize = size_t{64} << 10;
constexpr size_t kAllowance = size_t{4} << 20;

// Expat's allocation hooks take no argument that could carry this.
thread_local size_t allowance_left = 0;

void* Reallocate(void* block, size_t size) {
  if (size > allowance_left) {
    return nullptr;
  }
  allowance_left -= size;
  return std::realloc(block, size);
}

constexpr XML_Memory_Handling_Suite kBoundedMemory{
    .malloc_fcn = [](size_t size) { return Reallocate(nullptr, size); },
    .realloc_fcn = Reallocate,
    .free_fcn = [](void* block) { std::free(block); },
};

// One run of Expat over one document in UTF-8.
class Reader {
 public:
  explicit Reader(XMLVisitor& visitor) : visitor_(visitor) {}

  Result<> Read(std::string_view document) {
    allowance_left = kAllowance;
    parser_.reset(XML_ParserCreate_MM("UTF-8", &kBoundedMemory, nullptr));
    if (!parser_) {
      return Error("out of memory");
    }
    XML_SetUserData(parser_.get(), this);
    XML_SetElementHandler(parser_.get(), OnOpen, OnClose);
    XML_SetCharacterDataHandler(parser_.get(), OnText);
    XML_SetStartDoctypeDeclHandler(parser_.get(), OnDoctype);
    do {
      const std::string_view piece = document.substr(0, kPieceSize);
      document.remove_prefix(piece.size());
      if (XML_Parse(parser_.get(), piece.data(), static_cast<int>(piece.size()),
                    document.empty() ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
        break;
      }
    } while (!document.empty());
    if (!outcome_) {
      return Errorf("XML syntax error on line {}: {}", XML_GetCurrentLineNumber(parser_.get()),
                    XML_ErrorString(XML_GetErrorCode(parser_.get())));
    }
    return std::move(*outcome_);
  }

 private:
  // Null once the outcome is known: Expat may still report the rest of an element after a stop.
  static Reader* Active(void* user_data) {
    auto* reader = static_cast<Reader*>(user_data);
    return reader->outcome_ ? nullptr : reader;
  }

  static void OnOpen(void* user_data, const char* name, const char** /*attributes*/) {
    if (Reader* reader = Active(user_data)) {
      ++reader->depth_;
      if (auto opened = reader->visitor_.Open(name); !opened) {
        reader->Finish(std::move(opened));
      }
    }
  }

  static void OnText(void* user_data, const char* piece, int size) {
    if (Reader* reader = Active(user_data)) {
      reader->visitor_.Text({piece, static_cast<size_t>(size)});
    }
  }

  static void OnClose(void* user_data, const char* /*name*/) {
    if (Reader* reader = Active(user_data)) {
      reader->visitor_.Close();
      if (--reader->depth_ == 0) {
        reader->Finish({});
      }
    }
  }

  static void OnDoctype(void* user_data, const char* /*name*/, const char* /*system_id*/,
                        const char* /*public_id*/, int /*has_subset*/) {
    static_cast<Reader*>(user_data)->Finish(Error("DOCTYPE is not allowed"));
  }

  void Finish(Result<> outcome) {
    outcome_ = std::move(outcome);
    XML_StopParser(parser_.get(), XML_FALSE);
  }

  XMLVisitor& visitor_;
  CPtr<XML_ParserStruct, XML_ParserFree> parser_;
  size_t depth_ = 0;
  std::optional<Result<>> outcome_;
};

}  // namespace

Result<> ReadXML(std::string_view document, XMLVisitor& visitor) {
  // Expat would refuse a prolog behind white space.
  document.remove_prefix(std::min(document.find_first_not_of(" \t\r\n"), document.size()));
  ASSIGN_OR_RETURN(const auto converted, ConvertToUTF8(document));
  return Reader(visitor).Read(converted ? *converted : document);
}

}  // namespace ostrel::ccu::itf::xmlrpc
