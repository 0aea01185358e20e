#pragma once

#include <string_view>

#include "lib/result.h"

namespace ostrel::net {

// "<operation>: <cause>" from this thread's queue of OpenSSL errors, which it empties.
Error OpenSslError(std::string_view operation);

}  // namespace ostrel::net
