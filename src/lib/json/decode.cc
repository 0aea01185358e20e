/*
 * Turns JSON text into values in two stages. DecodeLiteral feeds the parser's events to a Builder,
 * which keeps keys in order and integers exact; ToDynamic then folds the result into maps and
 * doubles. ToLiteral goes back from there as far as the doubles allow. The three share one
 * convention: an unsigned integer is either too large for the signed type or zero, and the zero
 * means -0.
 */
#include "lib/json/decode.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/overloaded.h"
#include "lib/text/number.h"
#include "lib/text/strings.h"

namespace ostrel::json {
namespace {

// Builds a literal value from the parser's events.
class Builder final : public nlohmann::json::json_sax_t {
 public:
  // Here and in the other events, true lets the parser go on and false ends the parse.
  bool null() override { return Add({}); }
  bool boolean(bool flag) override { return Add(flag); }
  bool number_float(double number, const std::string& /*text*/) override { return Add(number); }
  bool string(std::string& text) override { return Add(std::move(text)); }
  bool binary(binary_t& /*bytes*/) override { return false; }
  bool start_array(size_t /*size*/) override { return Open(any::List()); }
  bool start_object(size_t /*size*/) override { return Open(any::Record()); }
  bool end_array() override { return Close(); }
  bool end_object() override { return Close(); }

  // Called for literals with a minus sign only, so a zero is "-0". That one becomes the unsigned
  // zero, which no other literal gives, so that it is an integer and its value keeps the sign.
  bool number_integer(std::int64_t number) override {
    return number == 0 ? Add(std::uint64_t{0}) : Add(number);
  }

  bool number_unsigned(std::uint64_t number) override {
    // 9223372036854775807 is still signed, 9223372036854775808 stays unsigned.
    return std::in_range<std::int64_t>(number) ? Add(static_cast<std::int64_t>(number))
                                               : Add(number);
  }

  bool key(std::string& name) override {
    // The field starts out null, and the next finished value fills it in through Add. A repeated
    // key simply appends another field.
    open_.back().As<any::Record>()->push_back({.name = std::move(name)});
    return true;
  }

  bool parse_error(size_t /*position*/, const std::string& /*token*/,
                   const nlohmann::json::exception& error) override {
    // The message reads "[<identifier>] <what and where>; last read: '<piece of the text>'".
    const std::string_view message = text::Cut(error.what(), "] ").after;
    // The parser's wording can carry pieces of the input in two places, and both are cut off.
    // "number overflow parsing '1e999'" becomes "number overflow", and a syntax error ends before
    // "; last read".
    failure_ = text::Cut(text::Cut(message, "; last read").before, " parsing '").before;
    return false;
  }

  // The value, once its last token has been seen.
  std::optional<any::Value>& Root() { return root_; }
  const std::string& Failure() const { return failure_; }

 private:
  // Puts a finished value where it belongs: at the root if nothing is open, else at the end of the
  // innermost list or into the field that key() added last. For {"a":[1]} the 1 goes into the
  // list, Close then puts the list into "a", and the second Close makes the record the root.
  bool Add(any::Value value) {
    if (open_.empty()) {
      root_ = std::move(value);
    } else if (auto* list = open_.back().As<any::List>()) {
      list->push_back(std::move(value));
    } else {
      open_.back().As<any::Record>()->back().value = std::move(value);
    }
    return true;
  }

  bool Open(any::Value container) {
    // The 200th nested container is accepted and the 201st refused. This also bounds the recursion
    // of ToDynamic. The message is set here because the parser reports no error of its own when an
    // event returns false.
    if (open_.size() == kMaxDepth) {
      failure_ = "exceeded max depth";
      return false;
    }
    open_.push_back(std::move(container));
    return true;
  }

  bool Close() {
    // Taken off the stack first, so that Add sees the parent as the innermost container.
    any::Value container = std::move(open_.back());
    open_.pop_back();
    return Add(std::move(container));
  }

  std::vector<any::Value> open_;
  std::optional<any::Value> root_;
  std::string failure_;
};

}  // namespace

Result<any::Value> Decode(std::string_view text) {
  ASSIGN_OR_RETURN(const Literal literal, DecodeLiteral(text));
  if (literal.trailing_content) {
    return Error("invalid content after top-level value");
  }
  return ToDynamic(literal.value);
}

Result<Literal> DecodeLiteral(std::string_view text) {
  Builder builder;
  // A false result does not mean that there is no value: for "1 2" the root is set before the
  // parser objects to the 2, which counts as trailing content. For "[1" the list is never closed,
  // no root exists, and the text is an error.
  const bool whole = nlohmann::json::sax_parse(text, &builder);
  if (!builder.Root()) {
    return Error(builder.Failure());
  }
  // The parser takes a NUL for the end of the text.
  return Literal{.value = *std::move(builder.Root()),
                 .trailing_content = !whole || text.find('\0') != std::string_view::npos};
}

// Integers beyond 2^53 may be rounded here: 9007199254740993 becomes 9007199254740992.
any::Value ToDynamic(const any::Value& literal) {
  return literal.Visit(Overloaded{
      [](std::int64_t number) { return any::Value(static_cast<double>(number)); },
      [](std::uint64_t number) {
        return any::Value(number == 0 ? -0.0 : static_cast<double>(number));
      },
      [](const any::List& elements) {
        any::List list;
        for (const any::Value& element : elements) {
          list.push_back(ToDynamic(element));
        }
        return any::Value(std::move(list));
      },
      [](const any::Record& record) {
        any::Map map;
        for (const auto& [name, value] : record) {
          // Assignment lets the last of several equal keys win.
          map[name] = ToDynamic(value);
        }
        return any::Value(std::move(map));
      },
      [&](const auto&) { return literal; },
  });
}

Literal ToLiteral(const any::Value& dynamic) {
  // The lambda receives itself as an argument, since it cannot name itself in its own body.
  const auto convert = [](const auto& self, const any::Value& value) -> any::Value {
    return value.Visit(Overloaded{
        [](double number) {
          // Has to come before the conversion below, because -0.0 equals 0 and would turn into a
          // plain integer zero without its sign.
          if (number == 0 && std::signbit(number)) {
            return any::Value(std::uint64_t{0});  // As the literal -0 is read.
          }
          // The comparison finds fractions: 21.0 gives 21 and becomes an integer, while 2.5 gives
          // 2, which differs, and stays a double.
          const auto integer = text::TruncateToInt(number);
          return integer && static_cast<double>(*integer) == number ? any::Value(*integer)
                                                                    : any::Value(number);
        },
        [&](const any::List& elements) {
          any::List list;
          for (const any::Value& element : elements) {
            list.push_back(self(self, element));
          }
          return any::Value(std::move(list));
        },
        [&](const any::Map& map) {
          any::Record record;
          for (const auto& [name, member] : map) {
            record.push_back({.name = name, .value = self(self, member)});
          }
          return any::Value(std::move(record));
        },
        [&](const auto&) { return value; },
    });
  };
  return {.value = convert(convert, dynamic), .keys_sorted = true};
}

}  // namespace ostrel::json
