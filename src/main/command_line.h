#pragma once

#include <span>
#include <string>
#include <string_view>

#include "lib/result.h"

namespace ostrel::main {

inline constexpr std::string_view kUsage =
    "usage of ostrel:\n"
    "  -config file\n"
    "    \tconfiguration file (default \"ostrel.cfg\")\n";

struct CommandLine {
  std::string config = "ostrel.cfg";
  bool help = false;
};

// Reads the arguments after the program's name. Options take one dash or two; "--" ends them, and
// other arguments are ignored.
Result<CommandLine> ParseCommandLine(std::span<char* const> arguments);

}  // namespace ostrel::main
