#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "ccu/itf/descriptions.h"
#include "ccu/itf/vdevices/event_publisher.h"
#include "ccu/itf/vdevices/spec.h"
#include "lib/any/value.h"
#include "lib/result.h"

namespace ostrel::ccu::itf::vdevices {

// Where a parameter belongs.
struct Home {
  std::string address;                  // Of its device or channel.
  EventPublisher* publisher = nullptr;  // Null in a MASTER set.

  bool IsMaster() const { return publisher == nullptr; }
};

// A value of a device or channel. Its description never changes; all else needs the owner's lock.
class Parameter {
 public:
  Parameter(const Parameter&) = delete;
  Parameter& operator=(const Parameter&) = delete;
  virtual ~Parameter() = default;

  const ParameterDescription& Description() const { return description_; }

  virtual any::Value Value() const = 0;

  // A write from outside, which needs the write bit and is published even without the event bit.
  // It also succeeds if the hook refuses the value.
  virtual Result<> SetValue(const any::Value& value) = 0;

  // An update by the service itself, which is published only with the event bit.
  virtual Result<> InternalSetValue(const any::Value& value) = 0;

 protected:
  Parameter(const ParameterSpec& spec, Home home);

  bool Allows(int operation) const { return (description_.operations & operation) != 0; }
  void Publish(const any::Value& value) const;

  // "address.ID"
  std::string Name() const;

  // `value` as a T, if the parameter can hold it.
  template <typename T>
  Result<T> Convert(const any::Value& value) const;

 private:
  Error InvalidType(const any::Value& value) const;

  ParameterDescription description_;
  Home home_;
};

template <typename T>
class TypedParameter final : public Parameter {
 public:
  // Sees each write from outside before it is published, and returns whether to accept it.
  using Hook = std::function<bool(const T&)>;

  // Refuses a value that the owner cannot work with, from outside and from the service itself.
  using Check = std::function<Result<>(const T&)>;

  TypedParameter(const ParameterSpec& spec, Home home);

  void OnSetValue(Hook hook) { on_set_value_ = std::move(hook); }
  void Limit(Check check) { check_ = std::move(check); }

  // Value and InternalSetValue for those who know the type.
  const T& Get() const { return value_; }
  void Set(T value);

  any::Value Value() const override { return value_; }
  Result<> SetValue(const any::Value& value) override;
  Result<> InternalSetValue(const any::Value& value) override;

 private:
  Result<T> Accept(const any::Value& value) const;

  Hook on_set_value_;
  Check check_;
  T value_;
};

using BoolParameter = TypedParameter<bool>;         // BOOL and ACTION.
using IntParameter = TypedParameter<std::int64_t>;  // INTEGER and ENUM.
using FloatParameter = TypedParameter<double>;
using StringParameter = TypedParameter<std::string>;

// The one of those four that fits the type in `spec`.
std::unique_ptr<Parameter> NewParameter(const ParameterSpec& spec, const Home& home);

}  // namespace ostrel::ccu::itf::vdevices
