#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lib/result.h"

// Numbers from and to text, independent of the locale.
namespace ostrel::text {

// Decimal digits with an optional sign, and nothing else.
Result<std::int64_t> ParseInt(std::string_view text);

// Decimal or hexadecimal ("0x1p-2") notation with an optional sign, or "Inf", "Infinity" or "NaN"
// in any case. A magnitude that is too large fails; one that is too small gives zero.
Result<double> ParseFloat(std::string_view text);

// The three forms below use the fewest digits that read back exactly, and write "NaN", "+Inf" and
// "-Inf".

// The default form: 21.5, 100000, 1.234567e+06, 1e-05.
std::string FormatFloat(double number);

// Never with an exponent.
std::string FormatFixed(double number);

// Always with an exponent of at least two digits.
std::string FormatScientific(double number);

// Cuts toward zero. None for NaN and for what does not fit.
std::optional<std::int64_t> TruncateToInt(double number);

}  // namespace ostrel::text
