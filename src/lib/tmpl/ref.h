#pragma once

#include <memory>
#include <span>
#include <utility>

#include "lib/any/value.h"

namespace ostrel::tmpl {

// A value during an execution. Values are shared and never copied, so that handing one on costs the
// same whatever its size.
using Ref = std::shared_ptr<const any::Value>;

using Arguments = std::span<const Ref>;

inline Ref Own(any::Value value) { return std::make_shared<const any::Value>(std::move(value)); }

// For a value that outlives the execution.
inline Ref Borrow(const any::Value& value) { return {Ref(), &value}; }

// For an element of `whole`, which it keeps alive.
inline Ref PartOf(const Ref& whole, const any::Value& part) { return {whole, &part}; }

}  // namespace ostrel::tmpl
