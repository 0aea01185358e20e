/*
 * Picks the charset of an XML document from the encoding label in its prolog and turns the bytes
 * into UTF-8 text. The label is looked up in a fixed table that yields a converter name, and that
 * name decides the path: no conversion, a built-in table for windows-1252, or iconv for the rest.
 * A document without a label counts as UTF-8, and an unlisted label is an error.
 */
#include "ccu/itf/xmlrpc/charset.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>

#include "lib/scope_exit.h"
#include "lib/text/strings.h"
#include "lib/text/unicode.h"

namespace ostrel::ccu::itf::xmlrpc {
namespace {

struct Charset {
  std::string_view name;  // For iconv.
  // Lowercase and separated by single spaces, as Resolve cuts at one space and compares whole
  // pieces.
  std::string_view labels;
};

// This name and the next also select a path: ConvertToUTF8 compares the result of Resolve with
// them, so the table has to use these constants. Neither reaches iconv.
constexpr std::string_view kWindows1252 = "CP1252";
constexpr std::string_view kUTF8 = "UTF-8";

// Without UTF-16, in which the prolog itself could not have been read.
constexpr auto kCharsets = std::to_array<Charset>({
    {kWindows1252,
     "iso-8859-1 ansi_x3.4-1968 ascii cp1252 cp819 csisolatin1 ibm819 iso-ir-100 iso8859-1 "
     "iso88591 iso_8859-1 iso_8859-1:1987 l1 latin1 us-ascii windows-1252 x-cp1252"},
    {kUTF8, "utf-8 utf8 unicode-1-1-utf-8 unicode11utf8 unicode20utf8 x-unicode20utf8"},
    {"ISO-8859-2",
     "csisolatin2 iso-8859-2 iso-ir-101 iso8859-2 iso88592 iso_8859-2 iso_8859-2:1987 l2 latin2"},
    {"ISO-8859-3",
     "csisolatin3 iso-8859-3 iso-ir-109 iso8859-3 iso88593 iso_8859-3 iso_8859-3:1988 l3 latin3"},
    {"ISO-8859-4",
     "csisolatin4 iso-8859-4 iso-ir-110 iso8859-4 iso88594 iso_8859-4 iso_8859-4:1988 l4 latin4"},
    {"ISO-8859-5",
     "csisolatincyrillic cyrillic iso-8859-5 iso-ir-144 iso8859-5 iso88595 iso_8859-5 "
     "iso_8859-5:1988"},
    {"ISO-8859-6",
     "arabic asmo-708 csiso88596e csiso88596i csisolatinarabic ecma-114 iso-8859-6 iso-8859-6-e "
     "iso-8859-6-i iso-ir-127 iso8859-6 iso88596 iso_8859-6 iso_8859-6:1987"},
    {"ISO-8859-7",
     "csisolatingreek ecma-118 elot_928 greek greek8 iso-8859-7 iso-ir-126 iso8859-7 iso88597 "
     "iso_8859-7 iso_8859-7:1987 sun_eu_greek"},
    {"ISO-8859-8",
     "csiso88598e csiso88598i csisolatinhebrew hebrew iso-8859-8 iso-8859-8-e iso-8859-8-i "
     "iso-ir-138 iso8859-8 iso88598 iso_8859-8 iso_8859-8:1988 logical visual"},
    {"ISO-8859-10", "csisolatin6 iso-8859-10 iso-ir-157 iso8859-10 iso885910 l6 latin6"},
    {"ISO-8859-13", "iso-8859-13 iso8859-13 iso885913"},
    {"ISO-8859-14", "iso-8859-14 iso8859-14 iso885914"},
    {"ISO-8859-15", "csisolatin9 iso-8859-15 iso8859-15 iso885915 iso_8859-15 l9"},
    {"ISO-8859-16", "iso-8859-16"},
    {"CP866", "866 cp866 csibm866 ibm866"},
    {"CP874", "dos-874 iso-8859-11 iso8859-11 iso885911 tis-620 windows-874"},
    {"CP1250", "cp1250 windows-1250 x-cp1250"},
    {"CP1251", "cp1251 windows-1251 x-cp1251"},
    {"CP1253", "cp1253 windows-1253 x-cp1253"},
    {"CP1254",
     "cp1254 csisolatin5 iso-8859-9 iso-ir-148 iso8859-9 iso88599 iso_8859-9 iso_8859-9:1989 l5 "
     "latin5 windows-1254 x-cp1254"},
    {"CP1255", "cp1255 windows-1255 x-cp1255"},
    {"CP1256", "cp1256 windows-1256 x-cp1256"},
    {"CP1257", "cp1257 windows-1257 x-cp1257"},
    {"CP1258", "cp1258 windows-1258 x-cp1258"},
    {"KOI8-R", "cskoi8r koi koi8 koi8-r koi8_r"},
    {"KOI8-U", "koi8-ru koi8-u"},
    {"MACINTOSH", "csmacintosh mac macintosh x-mac-roman"},
    {"MAC-CYRILLIC", "x-mac-cyrillic x-mac-ukrainian"},
    {"GB18030",
     "chinese csgb2312 csiso58gb231280 gb18030 gb2312 gb_2312 gb_2312-80 gbk iso-ir-58 x-gbk"},
    {"BIG5-HKSCS", "big5 big5-hkscs cn-big5 csbig5 x-x-big5"},
    {"EUC-JP", "cseucpkdfmtjapanese euc-jp x-euc-jp"},
    {"ISO-2022-JP", "csiso2022jp iso-2022-jp"},
    {"CP932", "csshiftjis ms932 ms_kanji shift-jis shift_jis sjis windows-31j x-sjis"},
    {"CP949",
     "cseuckr csksc56011987 euc-kr iso-ir-149 korean ks_c_5601-1987 ks_c_5601-1989 ksc5601 "
     "ksc_5601 windows-949"},
});

// Empty if the prolog names no encoding.
std::string_view DeclaredLabel(std::string_view document) {
  // Without a prolog at the very first byte there is no label, and the caller falls back to UTF-8.
  if (!document.starts_with("<?xml")) {
    return {};
  }
  // Cutting at "?>" first keeps the word "encoding" in the body from being taken for the
  // declaration.
  const std::string_view rest = text::Cut(text::Cut(document, "?>").before, "encoding").after;
  const size_t quote = rest.find_first_of("\"'");
  if (quote == std::string_view::npos) {
    return {};
  }
  // The label ends at the same kind of quote that opened it, so encoding='latin1' and
  // encoding="latin1" both give latin1. The result points into the document.
  return text::Cut(rest.substr(quote + 1), rest.substr(quote, 1)).before;
}

// Compares without regard to ASCII case, so "UTF-8", which ConvertToUTF8 passes as the default,
// finds the entry "utf-8". The returned name refers to the constant table and stays valid.
Result<std::string_view> Resolve(std::string_view label) {
  for (const Charset& charset : kCharsets) {
    for (text::CutText labels{.after = charset.labels}; !labels.after.empty();) {
      labels = text::Cut(labels.after, " ");
      if (text::EqualFoldASCII(labels.before, label)) {
        return charset.name;
      }
    }
  }
  // The label comes from the document and can be of any length, so the message shows a bounded
  // part.
  constexpr size_t kLongestShown = 40;
  return Errorf("unsupported charset: {}", text::Quote(label.substr(0, kLongestShown)));
}

bool IsASCII(std::string_view bytes) {
  return std::ranges::all_of(bytes, [](unsigned char byte) { return byte < 0x80; });
}

// The CCU's own character set must not depend on the modules of iconv being installed.
std::string FromWindows1252(std::string_view bytes) {
  // Code points for the bytes 0x80 to 0x9F, in order. The five bytes that windows-1252 leaves
  // unassigned, such as 0x81, map to the control character of the same number.
  constexpr std::u32string_view kFrom0x80 = U"€\x81‚ƒ„…†‡ˆ‰Š‹Œ\x8DŽ\x8F\x90‘’“”•–—˜™š›œ\x9DžŸ";
  static_assert(kFrom0x80.size() == 0x20);
  std::string text;
  // Leaves room for one byte in sixteen to grow by one. Denser text just makes the string
  // reallocate.
  text.reserve(bytes.size() + bytes.size() / 16);
  for (const char byte : bytes) {
    // The cast matters where char is signed: 0xE4 would otherwise become a huge code instead of
    // 228.
    if (const char32_t code = static_cast<unsigned char>(byte); code < 0x80) {
      text += byte;
    } else {
      // From 0xA0 on, byte and code point are equal. Thus 0x80 takes entry 0, the euro sign, while
      // 0xE4 becomes U+00E4.
      text::AppendCharacter(text, code < 0xA0 ? kFrom0x80[code - 0x80] : code);
    }
  }
  return text;
}

Result<std::string> FromCharset(std::string_view name, std::string_view bytes) {
  // iconv_open needs a terminated string, which a string_view does not promise, hence the copy.
  iconv_t converter = ::iconv_open("UTF-8", std::string(name).c_str());
  if (reinterpret_cast<std::intptr_t>(converter) == -1) {
    return Errorf("unsupported charset: {}", text::Quote(name));
  }
  const ScopeExit close([&] { ::iconv_close(converter); });
  std::string text;
  char* in = const_cast<char*>(bytes.data());  // Only read.
  // iconv advances `in` and lowers `in_left` itself, so each round resumes where the last one
  // stopped.
  for (size_t in_left = bytes.size(); in_left > 0;) {
    std::array<char, 4096> piece{};
    char* out = piece.data();
    size_t out_left = piece.size();
    // E2BIG says that the piece is full, which is normal for longer input: what was written is
    // kept and the loop goes on. An illegal or truncated sequence ends the conversion, and the
    // bytes consumed so far give the offset.
    if (::iconv(converter, &in, &in_left, &out, &out_left) == SIZE_MAX && errno != E2BIG) {
      return Errorf("invalid {} at offset {}", name, bytes.size() - in_left);
    }
    text.append(piece.data(), out);
  }
  return text;
}

}  // namespace

// The prolog is converted like the rest and still names the old charset, so the result must not be
// passed in here again.
Result<std::optional<std::string>> ConvertToUTF8(std::string_view document) {
  const std::string_view label = DeclaredLabel(document);
  ASSIGN_OR_RETURN(const std::string_view charset, Resolve(label.empty() ? kUTF8 : label));
  // ASCII bytes are the same in windows-1252 and UTF-8, so such a document is spared the copy.
  // UTF-8 input is passed over without checking that it is well formed.
  if (charset == kUTF8 || (charset == kWindows1252 && IsASCII(document))) {
    return std::nullopt;
  }
  if (charset == kWindows1252) {
    return FromWindows1252(document);
  }
  ASSIGN_OR_RETURN(std::string converted, FromCharset(charset, document));
  return converted;
}

}  // namespace ostrel::ccu::itf::xmlrpc
