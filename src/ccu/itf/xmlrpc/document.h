/*
 * Sets the content type, the default size limit and the element names of scalars in one place.
 */
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "ccu/itf/xmlrpc/value.h"

// What reading and writing, and client and server, agree on.
namespace ostrel::ccu::itf::xmlrpc {

inline constexpr std::string_view kContentType = "text/xml";
inline constexpr size_t kDefaultSizeLimit = size_t{10} << 20;

struct ScalarElement {
  std::string_view name;
  Kind kind;
};

// kFlatString has no entry, since its text stands without an element of its own; a search for it
// ends at end().
inline constexpr auto kScalarElements = std::to_array<ScalarElement>({
    {"i4", Kind::kI4},
    {"int", Kind::kInt},
    {"boolean", Kind::kBoolean},
    {"string", Kind::kElemString},
    {"double", Kind::kDouble},
    {"dateTime.iso8601", Kind::kDateTime},
    {"base64", Kind::kBase64},
});

}  // namespace ostrel::ccu::itf::xmlrpc
