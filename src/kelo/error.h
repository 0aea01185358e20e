#pragma once

#include <utility>

#include "lib/result.h"

// Errors that carry the HTTP status with which a client is answered.
namespace ostrel::kelo {

inline constexpr int kBadRequest = 400;        // Malformed content, or a value that does not fit.
inline constexpr int kForbidden = 403;         // No permission of the user covers the object.
inline constexpr int kNotFound = 404;          // No such path, item or prefix.
inline constexpr int kMethodNotAllowed = 405;  // The object does not offer the operation.
inline constexpr int kInternalError = 500;     // The service or the CCU failed.

// The message of `cause` under the status `code`.
Error NewError(int code, const Error& cause);

template <typename... Args>
Error NewErrorf(int code, fmt::format_string<Args...> format, Args&&... args) {
  return NewError(code, Errorf(format, std::forward<Args>(args)...));
}

// kInternalError for an error that carries no status.
int StatusCode(const Error& error);

}  // namespace ostrel::kelo
