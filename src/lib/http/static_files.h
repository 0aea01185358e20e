#pragma once

#include <string>

#include "lib/http/message.h"

namespace ostrel::http {

// Serves the files below `directory`, under request paths that begin with `prefix`. A directory is
// shown by its index.html. No spelling of a path leads outside `directory`.
Handler StaticFiles(std::string prefix, std::string directory);

}  // namespace ostrel::http
