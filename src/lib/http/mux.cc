#include "lib/http/mux.h"

#include <utility>

#include "lib/text/path.h"

namespace ostrel::http {

Result<> Mux::Handle(std::string_view pattern, Handler handler) {
  if (!pattern.starts_with('/')) {
    return Errorf("HTTP path does not begin with a slash: {}", pattern);
  }
  if (!handlers_.Lock()->emplace(pattern, std::move(handler)).second) {
    return Errorf("HTTP path is already in use: {}", pattern);
  }
  return {};
}

void Mux::ServeHTTP(ResponseWriter& writer, Request& request) const {
  // A bad escape is left for the handler to describe.
  const std::string escaped(request.EscapedPath());
  if (const Handler* handler = Find(text::PathUnescape(escaped).value_or(escaped))) {
    (*handler)(writer, request);
  } else {
    NotFound(writer);
  }
}

const Handler* Mux::Find(std::string_view path) const {
  static const Handler redirect = RedirectToDirectory;
  const Handler* longest = nullptr;
  // A pattern sorts after its own beginnings, so the last one that fits is the longest.
  const auto handlers = handlers_.RLock();
  for (const auto& [pattern, handler] : *handlers) {
    if (pattern == path) {
      return &handler;
    }
    if (pattern.ends_with('/') && path.starts_with(pattern)) {
      longest = &handler;
    } else if (pattern.ends_with('/') &&
               std::string_view(pattern).substr(0, pattern.size() - 1) == path) {
      longest = &redirect;
    }
  }
  return longest;
}

}  // namespace ostrel::http
