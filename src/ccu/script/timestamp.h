#pragma once

#include <optional>
#include <string_view>

#include "ccu/script/definitions.h"

// The two forms in which ReGaHss prints a time. Both give none for what a Time cannot hold.
namespace ostrel::ccu::script {

// Seconds since 1970-01-01 UTC.
std::optional<Time> ParseSeconds(std::string_view text);

// "2024-12-31 23:59:59", in the local time zone.
std::optional<Time> ParseLocalTime(std::string_view text);

}  // namespace ostrel::ccu::script
