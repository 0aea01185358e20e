#pragma once

#include <span>

#include "main/periods.h"

namespace ostrel::main {

// The whole life of the process. Takes its arguments, the program's name first, and returns its
// exit code: 0 after a stop signal, 1 after an error, 2 for a malformed command line.
int Main(std::span<char* const> arguments, const Periods& periods = {});

}  // namespace ostrel::main
