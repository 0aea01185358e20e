/*
 * Turns an errno value into an Error whose detail callers can compare through Is.
 */
#include "lib/result.h"

#include <cctype>
#include <system_error>

namespace ostrel {

Error SystemError(std::string_view operation, int code) {
  std::string cause = std::generic_category().message(code);
  // The cast matters, as tolower is undefined for negative values other than EOF.
  cause.front() = static_cast<char>(std::tolower(static_cast<unsigned char>(cause.front())));
  return {fmt::format("{}: {}", operation, cause), static_cast<std::errc>(code)};
}

}  // namespace ostrel
