#pragma once

#include <any>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <tl/expected.hpp>

namespace ostrel {

// Why an operation failed: a message for people and, where a caller acts on the kind of failure, a
// detail of a type that the failing layer declares (a status code, a remote fault, a time-out).
class [[nodiscard]] Error {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}

  template <typename Detail>
  Error(std::string message, Detail detail)
      : message_(std::move(message)), detail_(std::move(detail)) {}

  const std::string& Message() const { return message_; }

  // The detail, or null if the error carries none of this type.
  template <typename Detail>
  const Detail* As() const {
    return std::any_cast<Detail>(&detail_);
  }

  template <typename Detail>
  bool Is(const Detail& detail) const {
    const auto* own = As<Detail>();
    return own != nullptr && *own == detail;
  }

 private:
  std::string message_;
  std::any detail_;
};

// An error without a detail. An Error among the arguments contributes its message only.
template <typename... Args>
Error Errorf(fmt::format_string<Args...> format, Args&&... args) {
  return Error(fmt::format(format, std::forward<Args>(args)...));
}

// "<operation>: <description of code>" for an errno value, which becomes a std::errc detail.
Error SystemError(std::string_view operation, int code);

// A value or the reason why there is none. Return either as it is; `return {};` is the success of
// a Result<>.
template <typename T = void>
class [[nodiscard]] Result : public tl::expected<T, Error> {
 public:
  using tl::expected<T, Error>::expected;

  // NOLINTNEXTLINE(google-explicit-constructor)
  Result(Error error) : tl::expected<T, Error>(tl::unexpect, std::move(error)) {}
};

}  // namespace ostrel

template <>
struct fmt::formatter<ostrel::Error> : formatter<std::string_view> {
  auto format(const ostrel::Error& error, format_context& context) const {
    return formatter<std::string_view>::format(error.Message(), context);
  }
};

// Returns the error of a failed Result from the calling function.
#define RETURN_IF_ERROR(...)                                                                       \
  do {                                                                                             \
    if (auto ostrel_result = __VA_ARGS__; !ostrel_result) return std::move(ostrel_result.error()); \
  } while (false)

// ASSIGN_OR_RETURN(const auto text, ReadFile(name)) takes the value or returns the error.
#define ASSIGN_OR_RETURN(target, ...) \
  OSTREL_ASSIGN_OR_RETURN(OSTREL_JOIN(ostrel_result_, __LINE__), target, __VA_ARGS__)

// NOLINTBEGIN(bugprone-macro-parentheses): the arguments are declarations.
#define OSTREL_ASSIGN_OR_RETURN(result, target, ...) \
  auto result = __VA_ARGS__;                         \
  if (!result) return std::move(result.error());     \
  target = std::move(*result)
// NOLINTEND(bugprone-macro-parentheses)
#define OSTREL_JOIN(a, b) OSTREL_JOIN_EXPANDED(a, b)
#define OSTREL_JOIN_EXPANDED(a, b) a##b
