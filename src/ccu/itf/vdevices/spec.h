#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <variant>

// The rows of the tables from which channels and their parameters are made.
namespace ostrel::ccu::itf::vdevices {

enum class ValueType { kBool, kAction, kInteger, kEnum, kFloat, kString };

// The bits of a parameter's operations.
inline constexpr int kRead = 1;
inline constexpr int kWrite = 2;
inline constexpr int kEvent = 4;
inline constexpr int kAllOperations = kRead | kWrite | kEvent;

// The bits of the flags of a parameter, a channel or a device.
inline constexpr int kVisible = 1;
inline constexpr int kInternal = 2;
inline constexpr int kService = 8;
inline constexpr int kSticky = 16;

// Reaches the CCU in the type in which it is written.
using Constant = std::variant<bool, int, double, std::string_view>;

// Only a description for the CCU, except that an enumeration keeps to bounds that are integers.
struct Range {
  Constant default_value;
  Constant min;
  Constant max;
};

inline constexpr Range kAnyBool{false, false, true};
inline constexpr Range kAnyFloat{0.0, -1e9, 1e9};

struct ParameterSpec {
  std::string_view id;
  ValueType type;
  int operations;
  int flags;
  Range range;
  std::string_view control;
  std::string_view unit;
  int tab_order = 0;
  std::span<const std::string_view> value_list;
  std::optional<Constant> initial_value;  // Else the default, or zero if that is of another type.
};

struct ChannelSpec {
  std::string_view type;
  std::span<const ParameterSpec> values;  // Beside INSTALL_TEST, which every channel has.
  std::span<const ParameterSpec> master;
  int flags = kVisible;
};

// An enumeration that takes the positions in `names`, and at first holds 0.
constexpr ParameterSpec EnumSpec(std::string_view id, int operations, int flags,
                                 std::span<const std::string_view> names) {
  return {.id = id,
          .type = ValueType::kEnum,
          .operations = operations,
          .flags = flags,
          .range = {0, 0, static_cast<int>(names.size()) - 1},
          .value_list = names};
}

}  // namespace ostrel::ccu::itf::vdevices
