#include "main/command_line.h"

#include "lib/text/strings.h"

namespace ostrel::main {

Result<CommandLine> ParseCommandLine(std::span<char* const> arguments) {
  CommandLine parsed;
  for (auto next = arguments.begin(); next != arguments.end();) {
    const std::string_view argument = *next++;
    if (argument == "--") {
      break;
    }
    if (argument == "-" || !argument.starts_with('-')) {
      continue;
    }
    const text::CutText option = text::Cut(text::TrimPrefix(argument.substr(1), "-"), "=");
    if (option.before == "h" || option.before == "help") {
      return CommandLine{.help = true};
    }
    if (option.before != "config") {
      return Errorf("unknown option: {}", argument);
    }
    if (!option.found && next == arguments.end()) {
      return Errorf("option needs an argument: {}", argument);
    }
    parsed.config = option.found ? option.after : *next++;
  }
  return parsed;
}

}  // namespace ostrel::main
