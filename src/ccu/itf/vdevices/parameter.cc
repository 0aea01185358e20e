#include "ccu/itf/vdevices/parameter.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "lib/text/number.h"

namespace ostrel::ccu::itf::vdevices {
namespace {

// In the order of ValueType.
constexpr auto kTypeNames =
    std::to_array<std::string_view>({"BOOL", "ACTION", "INTEGER", "ENUM", "FLOAT", "STRING"});

any::Value FromConstant(const Constant& constant) {
  return std::visit([](auto content) { return any::Value(content); }, constant);
}

// The range of integers that the wire to the CCU carries.
constexpr double kMinWireInteger = std::numeric_limits<std::int32_t>::min();
constexpr double kMaxWireInteger = std::numeric_limits<std::int32_t>::max();

}  // namespace

Parameter::Parameter(const ParameterSpec& spec, Home home)
    : description_{.type = std::string(kTypeNames.at(static_cast<size_t>(spec.type))),
                   .operations = spec.operations,
                   .flags = spec.flags,
                   .default_value = FromConstant(spec.range.default_value),
                   .max = FromConstant(spec.range.max),
                   .min = FromConstant(spec.range.min),
                   .unit = std::string(spec.unit),
                   .tab_order = spec.tab_order,
                   .control = std::string(spec.control),
                   .id = std::string(spec.id),
                   .value_list = {spec.value_list.begin(), spec.value_list.end()}},
      home_(std::move(home)) {}

void Parameter::Publish(const any::Value& value) const {
  if (!home_.IsMaster()) {
    home_.publisher->PublishEvent(home_.address, description_.id, value);
  }
}

std::string Parameter::Name() const { return fmt::format("{}.{}", home_.address, description_.id); }

Error Parameter::InvalidType(const any::Value& value) const {
  return Errorf("Invalid data type for parameter {}: {}", Name(), any::TypeName(value));
}

template <typename T>
Result<T> Parameter::Convert(const any::Value& value) const {
  if (!value.Is<T>()) {
    return InvalidType(value);
  }
  return *value.As<T>();
}

template <>
Result<double> Parameter::Convert(const any::Value& value) const {
  const auto* number = value.As<double>();
  if (number == nullptr) {
    return InvalidType(value);
  }
  // Neither the wire to the CCU nor JSON carries NaN or the infinities.
  if (!std::isfinite(*number)) {
    return Errorf("Value not finite for parameter {}: {}", Name(), text::FormatFloat(*number));
  }
  return *number;
}

template <>
Result<std::int64_t> Parameter::Convert(const any::Value& value) const {
  std::int64_t integer = 0;
  if (const auto* exact = value.As<std::int64_t>()) {
    if (!std::in_range<std::int32_t>(*exact)) {
      return Errorf("Value out of range for parameter {}: {}", Name(), *exact);
    }
    integer = *exact;
  } else if (const auto* number = value.As<double>();
             number != nullptr && std::trunc(*number) == *number) {
    if (*number < kMinWireInteger || *number > kMaxWireInteger) {
      return Errorf("Value out of range for parameter {}: {}", Name(), text::FormatFloat(*number));
    }
    integer = static_cast<std::int64_t>(*number);
  } else {
    return InvalidType(value);
  }
  if (description_.type == "ENUM") {
    if (const auto* min = description_.min.As<std::int64_t>(); min != nullptr && integer < *min) {
      return Errorf("Value below minimum for parameter {}: {}", Name(), integer);
    }
    if (const auto* max = description_.max.As<std::int64_t>(); max != nullptr && integer > *max) {
      return Errorf("Value above maximum for parameter {}: {}", Name(), integer);
    }
  }
  return integer;
}

template <typename T>
TypedParameter<T>::TypedParameter(const ParameterSpec& spec, Home home)
    : Parameter(spec, std::move(home)),
      value_(Convert<T>(FromConstant(spec.initial_value.value_or(spec.range.default_value)))
                 .value_or(T())) {}

template <typename T>
void TypedParameter<T>::Set(T value) {
  if (Allows(kEvent)) {
    Publish(value);
  }
  value_ = std::move(value);
}

template <typename T>
Result<T> TypedParameter<T>::Accept(const any::Value& value) const {
  ASSIGN_OR_RETURN(T converted, Convert<T>(value));
  if (check_) {
    if (const auto checked = check_(converted); !checked) {
      return Errorf("Invalid value for parameter {}: {}", Name(), checked.error());
    }
  }
  return converted;
}

template <typename T>
Result<> TypedParameter<T>::SetValue(const any::Value& value) {
  if (!Allows(kWrite)) {
    return Errorf("Parameter not writeable: {}", Name());
  }
  ASSIGN_OR_RETURN(T converted, Accept(value));
  if (!on_set_value_ || on_set_value_(converted)) {
    Publish(converted);
    value_ = std::move(converted);
  }
  return {};
}

template <typename T>
Result<> TypedParameter<T>::InternalSetValue(const any::Value& value) {
  ASSIGN_OR_RETURN(T converted, Accept(value));
  Set(std::move(converted));
  return {};
}

template class TypedParameter<bool>;
template class TypedParameter<std::int64_t>;
template class TypedParameter<double>;
template class TypedParameter<std::string>;

std::unique_ptr<Parameter> NewParameter(const ParameterSpec& spec, const Home& home) {
  switch (spec.type) {
    case ValueType::kBool:
    case ValueType::kAction:
      return std::make_unique<BoolParameter>(spec, home);
    case ValueType::kInteger:
    case ValueType::kEnum:
      return std::make_unique<IntParameter>(spec, home);
    case ValueType::kFloat:
      return std::make_unique<FloatParameter>(spec, home);
    case ValueType::kString:
      break;
  }
  return std::make_unique<StringParameter>(spec, home);
}

}  // namespace ostrel::ccu::itf::vdevices
