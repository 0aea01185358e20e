/*
 * Attaches an HTTP status to an error as a payload of a file-local type, which StatusCode reads
 * back.
 */
#include "kelo/error.h"

namespace ostrel::kelo {
namespace {

struct Status {
  int code;
};

}  // namespace

Error NewError(int code, const Error& cause) { return {cause.Message(), Status{code}}; }

int StatusCode(const Error& error) {
  const auto* status = error.As<Status>();
  return status != nullptr ? status->code : kInternalError;
}

}  // namespace ostrel::kelo
