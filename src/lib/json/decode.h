#pragma once

#include <cstddef>
#include <string_view>

#include "lib/any/value.h"
#include "lib/result.h"

// No error of this package quotes the text it was given, which may hold passwords.
namespace ostrel::json {

// Arrays and objects nested deeper than this are refused.
inline constexpr size_t kMaxDepth = 200;

// Reads a text that is one JSON value. Objects become maps, and every number a double.
Result<any::Value> Decode(std::string_view text);

// The first JSON value of a text with nothing lost: objects are records in the order written,
// duplicates included, and integer literals are integers. The literal -0 is the unsigned zero.
struct Literal {
  any::Value value;
  bool trailing_content = false;  // Whether more than white space follows.
  bool keys_sorted = false;       // Objects hold their keys in order, not as they were written.
};

Result<Literal> DecodeLiteral(std::string_view text);

// What Decode gives for the text of a literal value.
any::Value ToDynamic(const any::Value& literal);

// A literal that ToDynamic makes into `dynamic` again, to read a value that Decode gave as a
// document: each object in the order of its keys, and each number without a fraction that fits 64
// bits an integer. The order in which the keys were written is lost, so a Node refuses an object
// in which two of them name one field.
Literal ToLiteral(const any::Value& dynamic);

}  // namespace ostrel::json
