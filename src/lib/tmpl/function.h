#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "lib/any/value.h"
#include "lib/result.h"
#include "lib/tmpl/ref.h"

namespace ostrel::tmpl {

// A function that the caller offers to templates, made from a plain function or a lambda:
//
//   const Functions functions = {{"toLower", text::ToLower}, {"parseJSON", json::Decode}};
//
// A parameter is a std::string_view, which takes only a text, or a const any::Value&, which takes
// anything. The result is whatever converts to any::Value, or a Result of that, whose error ends
// the execution. It runs on the threads that execute the template, and should take time and memory
// in proportion to its arguments, because those and its result are what counts against the limits.
class Function {
 public:
  template <typename Callable>
    requires(!std::is_same_v<Callable, Function>)
  // NOLINTNEXTLINE(google-explicit-constructor): for tables of functions.
  Function(Callable callable) {
    Bind(std::function(std::move(callable)));
  }

  size_t Arity() const { return arity_; }

  // Needs exactly Arity() arguments.
  Result<any::Value> operator()(Arguments arguments) const { return call_(arguments); }

 private:
  template <typename Parameter>
  static constexpr bool kIsText = std::is_same_v<Parameter, std::string_view>;

  template <typename Parameter>
  static Parameter Convert(const any::Value& argument) {
    if constexpr (kIsText<Parameter>) {
      return *argument.As<std::string>();
    } else {
      static_assert(std::is_same_v<Parameter, const any::Value&>, "unsupported parameter type");
      return argument;
    }
  }

  template <typename T>
  static Result<any::Value> ToResult(T value) {
    return any::Value(std::move(value));
  }

  template <typename T>
  static Result<any::Value> ToResult(Result<T> result) {
    ASSIGN_OR_RETURN(T value, std::move(result));
    return any::Value(std::move(value));
  }

  template <typename R, typename... Parameters>
  void Bind(std::function<R(Parameters...)> function) {
    arity_ = sizeof...(Parameters);
    call_ = [function = std::move(function)](Arguments arguments) {
      return Call(function, arguments, std::index_sequence_for<Parameters...>());
    };
  }

  template <typename R, typename... Parameters, size_t... kIndex>
  static Result<any::Value> Call(const std::function<R(Parameters...)>& function,
                                 [[maybe_unused]] Arguments arguments,
                                 std::index_sequence<kIndex...> /*indexes*/) {
    size_t index = 0;
    for (const bool needs_text : std::initializer_list<bool>{kIsText<Parameters>...}) {
      if (const any::Value& value = *arguments[index++]; needs_text && !value.Is<std::string>()) {
        return Errorf("wrong type for argument {}: expected string, got {}", index,
                      any::TypeName(value));
      }
    }
    return ToResult(function(Convert<Parameters>(*arguments[kIndex])...));
  }

  size_t arity_ = 0;
  std::function<Result<any::Value>(Arguments)> call_;
};

using Functions = std::map<std::string, Function, std::less<>>;

}  // namespace ostrel::tmpl
