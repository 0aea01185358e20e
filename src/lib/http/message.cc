/*
 * Implements header fields, the parts of a request's target and login, and a few ready-made
 * answers. Fields are kept as a list in order of arrival and their names compare without ASCII
 * case. Parsing mostly works on views into the request, and input that does not decode is treated
 * as absent instead of failing the request.
 */
#include "lib/http/message.h"

#include <algorithm>
#include <tuple>

#include <boost/beast/http/status.hpp>
#include <openssl/evp.h>

#include "lib/text/path.h"
#include "lib/text/strings.h"
#include "lib/text/unicode.h"

namespace ostrel::http {
namespace {

// EVP_DecodeBlock counts padding as zero bytes: 8 characters with one "=" give 6, of which 5 are
// data. More than two "=" are refused, which also keeps the subtraction from going below zero:
// "====" would give 3 minus 4.
std::optional<std::string> DecodeBase64(std::string_view text) {
  const size_t padding = text.size() - (text.find_last_not_of('=') + 1);
  std::string bytes(text.size(), '\0');
  const int size = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                   reinterpret_cast<const unsigned char*>(text.data()),
                                   static_cast<int>(text.size()));
  if (size <= 0 || padding > 2) {
    return std::nullopt;
  }
  bytes.resize(static_cast<size_t>(size) - padding);
  return bytes;
}

}  // namespace

// Returns the first field of that name. A missing field and an empty one look the same here; Has
// tells them apart. The view lasts only until the headers change.
std::string_view Headers::Get(std::string_view name) const {
  const auto field = Find(name);
  return field != fields_.end() ? field->second : std::string_view();
}

bool Headers::Has(std::string_view name) const { return Find(name) != fields_.end(); }

// Looks through every field of that name, since a list may be spread over several: "keep-alive,
// Upgrade" contains "upgrade".
bool Headers::HasToken(std::string_view name, std::string_view token) const {
  return std::ranges::any_of(fields_, [&](const Field& field) {
    return text::EqualFoldASCII(field.first, name) &&
           std::ranges::any_of(text::Split(field.second, ","), [&](std::string_view listed) {
             return text::EqualFoldASCII(text::TrimSpace(listed), token);
           });
  });
}

void Headers::Add(std::string_view name, std::string_view value) {
  fields_.emplace_back(name, value);
}

std::vector<Headers::Field>::const_iterator Headers::Find(std::string_view name) const {
  return std::ranges::find_if(
      fields_, [&](const Field& candidate) { return text::EqualFoldASCII(candidate.first, name); });
}

// Removes all fields of that name, then appends the new one at the end. The arguments are copied
// only after the removal, so they must not be views into a field that goes.
void Headers::Set(std::string_view name, std::string_view value) {
  std::erase_if(fields_,
                [&](const Field& field) { return text::EqualFoldASCII(field.first, name); });
  Add(name, value);
}

std::string_view Request::EscapedPath() const { return text::Cut(target, "?").before; }

std::string_view Request::RawQuery() const { return text::Cut(target, "?").after; }

std::vector<std::string> Request::QueryValues(std::string_view name) const {
  std::vector<std::string> values;
  // Starts with the whole query as the rest, and each round cuts off one pair: "a=1&b=2" leaves
  // "b=2", then nothing.
  for (text::CutText pair{.after = RawQuery()}; !pair.after.empty();) {
    pair = text::Cut(pair.after, "&");
    const text::CutText sides = text::Cut(pair.before, "=");
    if (const auto key = text::QueryUnescape(sides.before); key && *key == name) {
      if (auto value = text::QueryUnescape(sides.after)) {
        values.push_back(std::move(*value));
      }
    }
  }
  return values;
}

std::optional<Credentials> Request::BasicAuth() const {
  const text::CutText field = text::Cut(headers.Get("Authorization"), " ");
  if (!text::EqualFoldASCII(field.before, "Basic")) {
    return std::nullopt;
  }
  // Must outlive the views cut from it below. A failed decoding gives an empty string, which has
  // no colon and so ends as no login.
  const std::string decoded = DecodeBase64(field.after).value_or("");
  const text::CutText login = text::Cut(decoded, ":");
  if (!login.found) {
    return std::nullopt;
  }
  return Credentials{.user = std::string(login.before), .password = std::string(login.after)};
}

void ResponseWriter::SendText(int status, std::string_view line) {
  headers.Set("Content-Type", "text/plain; charset=utf-8");
  // Keeps a browser from guessing another type, such as HTML, from the text.
  headers.Set("X-Content-Type-Options", "nosniff");
  std::ignore = Send(status, fmt::format("{}\n", line));
}

void NotFound(ResponseWriter& writer) { writer.SendText(404, "404 page not found"); }

void RedirectToDirectory(ResponseWriter& writer, const Request& request) {
  // A relative target cannot be made to name another host.
  const std::string_view query = request.RawQuery();
  // For "/ui?x" this gives "./ui/?x", which a browser resolves beside the requested path to
  // "/ui/?x".
  writer.headers.Set("Location", fmt::format("./{}/{}{}", text::BaseName(request.EscapedPath()),
                                             query.empty() ? "" : "?", query));
  writer.SendText(301, ReasonPhrase(301));
}

std::string_view ReasonPhrase(int status) {
  namespace beast = boost::beast::http;
  // The enum's values are the status codes themselves, so 301 gives "Moved Permanently".
  return beast::obsolete_reason(static_cast<beast::status>(status));
}

}  // namespace ostrel::http
