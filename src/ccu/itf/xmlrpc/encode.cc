/*
 * Builds a document as one string of nested elements and converts it to ISO-8859-1 at the very
 * end. Element writes the tags and hands the content to the Write overload for its type, which
 * calls Element again for whatever lies deeper. Errors do not stop the writing: Finish reports
 * them, so its result must be checked before anything is sent.
 */
#include "ccu/itf/xmlrpc/encode.h"

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <optional>
#include <span>

#include "ccu/itf/xmlrpc/document.h"
#include "ccu/itf/xmlrpc/fault.h"
#include "lib/text/unicode.h"

namespace ostrel::ccu::itf::xmlrpc {
namespace {

// What stands for a byte in character data; empty if it stands for itself. The CCU takes numeric
// references literally, so only the carriage return gets one, which would else become a line feed.
std::string_view Escape(char byte) {
  switch (byte) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\'':
      return "&apos;";
    case '\r':
      return "&#xD;";
    case '\t':
    case '\n':
      return {};
    default:
      // The cast keeps bytes from 0x80 up, which a signed char would make negative, from counting
      // as control characters. U+FFFD does not exist in ISO-8859-1, so a control character makes
      // Finish fail.
      return static_cast<unsigned char>(byte) < ' ' ? "\uFFFD" : "";
  }
}

class Writer {
 public:
  // The content is a text, values, members, or a function that writes it.
  void Element(std::string_view name, const auto& content) {
    // The name goes out unescaped, so it must be a fixed element name and not data.
    out_.append("<").append(name).append(">");
    Write(content);
    out_.append("</").append(name).append(">");
  }

  void Params(std::span<const Value> params) {
    Element("params", [&] {
      for (const Value& param : params) {
        Element("param", param);
      }
    });
  }

  Result<std::string> Finish() const {
    if (error_) {
      return *error_;
    }
    return text::ToLatin1(out_);
  }

 private:
  void Write(const std::invocable auto& write) { write(); }

  void Write(std::string_view text) {
    for (const char byte : text) {
      if (const std::string_view escape = Escape(byte); escape.empty()) {
        out_ += byte;
      } else {
        out_ += escape;
      }
    }
  }

  void Write(const Value& value) {
    // An absent value leaves no trace, so as a parameter it gives an empty param element.
    if (!value.Is(Kind::kAbsent)) {
      Element("value", [&] { WriteContent(value); });
    }
  }

  void Write(const Values& elements) {
    for (const Value& element : elements) {
      Write(element);
    }
  }

  void Write(const Members& members) {
    for (const Member& member : members) {
      Element("member", [&] {
        Element("name", member.name);
        Write(member.value);
      });
    }
  }

  void WriteContent(const Value& value) {
    // An integer of 2147483648 is still written, but the error it leaves makes Finish fail. Later
    // errors do not replace it.
    if (value.Is(Kind::kI4) || value.Is(Kind::kInt)) {
      if (const auto number = ParseI4(value.Text()); !number && !error_) {
        error_ = number.error();
      }
    }
    const auto* scalar = std::ranges::find(kScalarElements, value.GetKind(), &ScalarElement::kind);
    if (scalar != kScalarElements.end()) {
      Element(scalar->name, value.Text());
    } else if (value.Is(Kind::kStruct)) {
      Element("struct", value.Struct());
    } else if (value.Is(Kind::kArray)) {
      Element("array", [&] { Element("data", value.Array()); });
    } else {
      // What is left is kFlatString, whose text goes straight into the value element; Write has
      // already dropped absent values.
      Write(value.Text());
    }
  }

  std::string out_ = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";
  std::optional<Error> error_;  // Of the first integer that no peer would read.
};

}  // namespace

bool Carries(char32_t code) {
  // DEL and the codes from 0x80 to 0x9F pass.
  return code <= 0xFF && (code >= U' ' || code == U'\t' || code == U'\n' || code == U'\r');
}

Result<> CheckText(std::string_view text) {
  // TakeCharacter shortens the rest, which ends the loop.
  for (std::string_view rest = text; !rest.empty();) {
    const text::Character character = text::TakeCharacter(rest);
    // U+20AC fails here, and U+0007 in the check below, which sees only codes up to 0xFF.
    if (character.code > 0xFF || !character.Valid()) {
      return Errorf("character U+{:04X} is not supported by ISO-8859-1",
                    static_cast<std::uint32_t>(character.code));
    }
    if (!Carries(character.code)) {
      return Errorf("control character U+{:04X} is not allowed",
                    static_cast<std::uint32_t>(character.code));
    }
  }
  return {};
}

Result<std::string> EncodeCall(std::string_view method, const Values& params) {
  Writer writer;
  writer.Element("methodCall", [&] {
    writer.Element("methodName", method);
    writer.Params(params);
  });
  return writer.Finish();
}

Result<std::string> EncodeResponse(const Value& result) {
  Writer writer;
  writer.Element("methodResponse", [&] { writer.Params({&result, 1}); });
  return writer.Finish();
}

Result<std::string> EncodeFault(const Error& error) {
  Writer writer;
  writer.Element("methodResponse", [&] { writer.Element("fault", NewFault(error)); });
  return writer.Finish();
}

}  // namespace ostrel::ccu::itf::xmlrpc
