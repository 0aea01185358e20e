// The input is what ReGaHss replies to every script, and a text that is put into one.

#include <string>
#include <tuple>

#include "ccu/script/client.h"
#include "ccu/script/literal.h"
#include "fuzz/support.h"
#include "lib/http/client.h"
#include "logging/logging.h"

namespace ostrel {
namespace {

std::string_view reply;

}  // namespace

// The linker takes this in place of the HTTP client.
Result<http::ClientResponse> http::Post(const conc::Context& /*context*/,
                                        const ClientRequest& /*request*/) {
  return ClientResponse{.status = 200, .body = std::string(reply)};
}

namespace fuzz {
namespace {

using namespace ccu::script;

// Reads a literal as ReGaHss does. Nothing may follow it, as that would be run.
std::string Unquote(std::string_view literal) {
  Check(literal.starts_with('"'));
  std::string text;
  size_t at = 1;
  for (; literal.at(at) != '"'; ++at) {
    Check(literal[at] != '\0' && literal[at] != '\n' && literal[at] != '\r');
    if (literal[at] == '\\') {
      text += std::string_view("\\\"\n\r\t").at(std::string_view("\\\"nrt").find(literal.at(++at)));
    } else {
      text += literal[at];
    }
  }
  Check(at == literal.size() - 1);
  return text;
}

void CheckValues(const Client& client, const std::string& type) {
  const ValObjDef object{.ise_id = "1", .type = type};
  if (const auto values = client.ReadValues({object, object})) {
    Check(values->size() == 2);
    for (const Value& value : *values) {
      Check(value.err.has_value() == value.value.IsNull());
      std::ignore = client.WriteValue(object, value.value);
    }
  }
}

}  // namespace

void Fuzz(std::string_view input) {
  const auto literal = TextLiteral(input);
  Check(literal ? Unquote(*literal) == input : input.find('\0') != std::string_view::npos);

  logging::SetLevel(logging::LogLevel::kDebug);  // Tracing the scripts takes most of the time.
  reply = input;
  const Client client(conc::Context(), {.addr = "ccu"});
  std::ignore = client.Rooms();
  std::ignore = client.Devices();
  std::ignore = client.Channels("1");
  std::ignore = client.Programs();
  std::ignore = client.ExecProgram({});
  std::ignore = client.ReadExecTime({});
  if (const auto variables = client.SystemVariables()) {
    for (const SysVarDef& variable : *variables) {
      const SysVarDef* found = Find(*variables, variable.name);
      Check(found != nullptr && found->name == variable.name);
    }
  }
  for (const char* type : {"BOOL", "INTEGER", "FLOAT", "STRING"}) {
    CheckValues(client, type);
  }
}

}  // namespace fuzz
}  // namespace ostrel
