#pragma once

#include <string_view>

#include "lib/result.h"
#include "lib/tmpl/template.h"

namespace ostrel::virtdev {

// Parses a channel's template, which may call the functions listed in template_functions.cc.
Result<tmpl::Template> ParseTemplate(std::string_view name, std::string_view source);

}  // namespace ostrel::virtdev
