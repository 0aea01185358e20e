#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kelo/pv.h"
#include "lib/any/value.h"
#include "lib/result.h"

namespace ostrel::kelo {

// The protocol's own path elements, and the role of the links to them.
inline constexpr std::string_view kPVMarker = "~pv";
inline constexpr std::string_view kHistoryMarker = "~hist";
inline constexpr std::string_view kQueryMarker = "~query";
inline constexpr std::string_view kExgDataMarker = "~exgdata";
inline constexpr std::string_view kServiceRole = "~service";

using AttrValues = any::Map;

struct Link {
  std::string role;
  std::string target;  // An absolute path, or one relative to the object that carries the link.
  std::string title;

  bool operator==(const Link&) const = default;
};

inline Link ServiceLink(std::string_view marker, std::string_view title) {
  return {std::string(kServiceRole), std::string(marker), std::string(title)};
}

struct Properties {
  AttrValues attributes;
  std::vector<Link> links;
};

// The protocol's operations on one object. Paths are absolute, and their segments are identifiers
// escaped with text::PathEscape. Implementations are thread-safe.
class Service {
 public:
  virtual ~Service() = default;

  virtual Result<PV> ReadPV(std::string_view path) = 0;
  virtual Result<> WritePV(std::string_view path, const PV& pv) = 0;
  virtual Result<std::vector<PV>> ReadHistory(std::string_view path, Time begin, Time end,
                                              std::int64_t limit) = 0;
  virtual Result<> WriteHistory(std::string_view path, const std::vector<PV>& history) = 0;
  virtual Result<Properties> ReadProperties(std::string_view path) = 0;

  // Tells whether the object was created.
  virtual Result<bool> WriteProperties(std::string_view path, const AttrValues& attributes) = 0;

  virtual Result<> Delete(std::string_view path) = 0;

  // The path by which the object at `path` knows itself: one for all the spellings that reach it.
  virtual Result<std::string> CanonicalPath(std::string_view path) = 0;
};

}  // namespace ostrel::kelo
