/*
 * Turns the earliest queued OpenSSL error into an Error, keeping the errno of a failed system call
 * so that callers can test it.
 */
#include "lib/net/openssl.h"

#include <openssl/err.h>

namespace ostrel::net {

Error OpenSslError(std::string_view operation) {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (ERR_SYSTEM_ERROR(code)) {
    return SystemError(operation, ERR_GET_REASON(code));
  }
  const char* reason = ERR_reason_error_string(code);
  return Errorf("{}: {}", operation, reason != nullptr ? reason : "unknown error");
}

}  // namespace ostrel::net
