/*
 * Decodes XML-RPC calls and responses into values. The XML reader drives a visitor that keeps a
 * stack of open elements; a grammar table gives each one a role from its name and its parent's
 * role, and on closing it moves its content to an ancestor. What reaches the root becomes the
 * method name, parameters or fault. Limits on nesting and on the number of entries bound what a
 * document can make it build.
 */
#include "ccu/itf/xmlrpc/decode.h"

#include <array>
#include <utility>
#include <vector>

#include "ccu/itf/xmlrpc/document.h"
#include "ccu/itf/xmlrpc/xml.h"

namespace ostrel::ccu::itf::xmlrpc {
namespace {

// What an element means at its place in the document.
enum class Role {
  kRoot,
  kName,
  kParams,
  kParam,
  kFault,
  kValue,
  kScalar,
  kStruct,
  kMember,
  kArray,
  kData,
  kSkipped,
};

struct Rule {
  Role parent;
  std::string_view name;
  Role role;
};

// The same name can be valid in one place and not in another: "value" counts inside "param" but
// not directly inside "params". No rule has kSkipped as parent, so everything below an unknown
// element is skipped too.
constexpr auto kGrammar = std::to_array<Rule>({
    {Role::kRoot, "methodName", Role::kName},
    {Role::kRoot, "params", Role::kParams},
    {Role::kRoot, "fault", Role::kFault},
    {Role::kParams, "param", Role::kParam},
    {Role::kParam, "value", Role::kValue},
    {Role::kFault, "value", Role::kValue},
    {Role::kValue, "struct", Role::kStruct},
    {Role::kValue, "array", Role::kArray},
    {Role::kStruct, "member", Role::kMember},
    {Role::kMember, "name", Role::kName},
    {Role::kMember, "value", Role::kValue},
    {Role::kArray, "data", Role::kData},
    {Role::kData, "value", Role::kValue},
});

// Three elements lie around an argument, and each level of values takes three more.
constexpr size_t kMaxOpenElements = 3 + 3 * kMaxDepth;

// An open element, and what has been gathered for it so far.
struct Element {
  Role role = Role::kSkipped;
  Kind kind = Kind::kAbsent;  // Of a scalar.
  std::string text;           // Character data, or the name of the method or a member.
  // Handed up by a child. Still absent when the element closes if no child supplied one.
  Value value = Value::Absent();
  Values elements;  // Of an array, or the root's parameters.
  Members members;
};

// Leaves the element as kSkipped if nothing matches, so unknown elements are no error.
void Classify(Role parent, std::string_view name, Element& element) {
  for (const Rule& rule : kGrammar) {
    if (rule.parent == parent && rule.name == name) {
      element.role = rule.role;
      return;
    }
  }
  for (const ScalarElement& scalar : kScalarElements) {
    if (parent == Role::kValue && scalar.name == name) {
      element.role = Role::kScalar;
      element.kind = scalar.kind;
      return;
    }
  }
}

// Builds values bottom up: an element that closes hands what it has gathered to an ancestor.
class Builder final : public XMLVisitor {
 public:
  explicit Builder(std::string_view root_name) : root_name_(root_name) {
    constexpr size_t kDepthOfMulticall = 16;
    open_.reserve(kDepthOfMulticall);
  }

  // Needs the root to have been opened, as the stack is empty before that.
  Element& Root() { return open_.front(); }

  Result<> Open(std::string_view name) override {
    if (open_.empty()) {
      if (name != root_name_) {
        return Errorf("expected element type <{}> but have <{}>", root_name_, name);
      }
      open_.push_back({.role = Role::kRoot});
      return {};
    }
    if (open_.size() == kMaxOpenElements) {
      return Error("Values are nested too deeply");
    }
    // Copied, not referenced, because emplace_back may move the stack to new memory.
    const Role parent = open_.back().role;
    Classify(parent, name, open_.emplace_back());
    // Counts parameters, struct members and array elements over the whole document, not per
    // container. The value inside a parameter or member is not counted again.
    const bool entry = parent == Role::kParams || parent == Role::kStruct || parent == Role::kData;
    if (entry && ++entries_ > kMaxValues) {
      return Error("Too many values");
    }
    return {};
  }

  void Text(std::string_view piece) override {
    Element& element = open_.back();
    if (element.role == Role::kValue || element.role == Role::kScalar ||
        element.role == Role::kName) {
      // Appends, so text that arrives in several pieces is joined. Whitespace around a typed child
      // of a value lands here too, but goes unused once that child has set the value.
      element.text += piece;
    }
  }

  void Close() override {
    // The root is kept on the stack, so that Decode can take its content after reading.
    if (open_.size() > 1) {
      HandUp(open_.back(), Ancestor(1));
      open_.pop_back();
    }
  }

 private:
  Element& Ancestor(size_t generations) { return open_[open_.size() - 1 - generations]; }

  void HandUp(Element& element, Element& parent) {
    switch (element.role) {
      case Role::kName:
        parent.text = std::move(element.text);
        break;
      case Role::kParam:
        // Goes past "params" straight to the root, where DecodeCall and DecodeResponse pick it up.
        Root().elements.push_back(std::move(element.value));
        break;
      case Role::kFault:
        parent.value = std::move(element.value);
        break;
      // Inside "data" the array is two levels up, so the value is appended there; elsewhere it
      // becomes the parent's own value. A value without a typed child is a string:
      // <value>abc</value> gives the flat string "abc", and an empty one gives an empty string.
      case Role::kValue:
        (parent.role == Role::kData ? Ancestor(2).elements.emplace_back() : parent.value) =
            element.value.Is(Kind::kAbsent) ? Value(Kind::kFlatString, std::move(element.text))
                                            : std::move(element.value);
        break;
      case Role::kScalar:
        // The text is stored with its kind and not parsed here, so a malformed number is not
        // noticed at this point.
        parent.value = Value(element.kind, std::move(element.text));
        break;
      case Role::kStruct:
        parent.value = Value(std::move(element.members));
        break;
      case Role::kMember:
        // Repeated names are not checked for; members are added in document order.
        parent.members.push_back({std::move(element.text), std::move(element.value)});
        break;
      case Role::kArray:
        parent.value = Value(std::move(element.elements));
        break;
      default:
        break;
    }
  }

  std::string_view root_name_;
  std::vector<Element> open_;  // The root stays when it closes.
  size_t entries_ = 0;
};

Result<Element> Decode(std::string_view document, std::string_view root_name) {
  Builder builder(root_name);
  RETURN_IF_ERROR(ReadXML(document, builder));
  return std::move(builder.Root());
}

}  // namespace

// A missing method name is no error here and leaves `method_name` empty.
Result<MethodCall> DecodeCall(std::string_view document) {
  ASSIGN_OR_RETURN(Element root, Decode(document, "methodCall"));
  return MethodCall{.method_name = std::move(root.text), .params = std::move(root.elements)};
}

// `fault` stays absent if the document has none, which is how Client::ReadResult tells the two
// kinds of response apart.
Result<MethodResponse> DecodeResponse(std::string_view document) {
  ASSIGN_OR_RETURN(Element root, Decode(document, "methodResponse"));
  return MethodResponse{.params = std::move(root.elements), .fault = std::move(root.value)};
}

}  // namespace ostrel::ccu::itf::xmlrpc
