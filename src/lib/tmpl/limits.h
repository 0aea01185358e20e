#pragma once

#include <cstddef>

// What a template may take. Each limit fails with an error of its own. The three depths add up on
// the stack, and together must fit a thread's 1 MiB even under a sanitizer.
namespace ostrel::tmpl {

inline constexpr size_t kMaxSourceSize = size_t{64} << 10;

// Of blocks and parentheses in the source.
inline constexpr size_t kMaxNesting = 32;

// Of blocks and template calls during an execution.
inline constexpr size_t kMaxCallDepth = 100;

// Of the containers in a value that is printed, or that a function takes or gives.
inline constexpr size_t kMaxValueDepth = 64;

// Of the output, and of each text that a function takes or gives.
inline constexpr size_t kMaxTextSize = size_t{1} << 20;

// The texts, actions, operands and rounds of loops in one execution.
inline constexpr size_t kMaxSteps = 250'000;

// The bytes of all values that one execution reads through or makes. It bounds the memory, and the
// time of the steps that take longer for a larger value.
inline constexpr size_t kMaxVolume = size_t{32} << 20;

}  // namespace ostrel::tmpl
