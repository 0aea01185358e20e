/*
 * Turns the protocol's records into any:: values laid out like the JSON, then into text. Records
 * that may be large are taken by value and moved from step to step, so their contents are not
 * copied. Encode is the last step of the functions that return a Result and puts the subject into
 * the error, for instance for a NaN in a value.
 */
#include "kelo/encoding/encode.h"

#include <utility>

#include "kelo/error.h"
#include "lib/json/encode.h"

namespace ostrel::kelo::encoding {
namespace {

// The form of a process value and, with three lists, of a history. A braced list would copy them.
any::Record Triple(any::Value time, any::Value value, any::Value state) {
  // The order of the pushes is the order of the keys in the JSON.
  any::Record wire;
  wire.reserve(3);
  wire.push_back({"ts", std::move(time)});
  wire.push_back({"v", std::move(value)});
  wire.push_back({"s", std::move(state)});
  return wire;
}

any::Record PVToWire(PV pv) {
  return Triple(ToUnixMillis(pv.time), std::move(pv.value), pv.state.code);
}

any::Record ErrorToWire(const Error& error) {
  any::Record wire{{"code", StatusCode(error)}};
  // An error without a text gives just its code, such as {"code":500}.
  if (!error.Message().empty()) {
    wire.push_back({"message", error.Message()});
  }
  return wire;
}

std::string WithPrefix(std::string path, std::string_view url_prefix) {
  // With the prefix "/p", "/room/1" becomes "/p/room/1", while a relative target such as ".."
  // stays as it is.
  if (path.starts_with('/')) {
    path.insert(0, url_prefix);
  }
  return path;
}

any::Record LinkToWire(Link link, std::string_view url_prefix) {
  any::Record wire{{"rel", std::move(link.role)},
                   {"href", WithPrefix(std::move(link.target), url_prefix)}};
  if (!link.title.empty()) {
    wire.push_back({"title", std::move(link.title)});
  }
  return wire;
}

any::Map PropertiesToWire(Properties properties, std::string_view url_prefix) {
  any::List links;
  for (Link& link : properties.links) {
    links.emplace_back(LinkToWire(std::move(link), url_prefix));
  }
  any::Map wire = std::move(properties.attributes);
  // Without links the key is absent, not an empty list. With links, it replaces an attribute of
  // the same name.
  if (!links.empty()) {
    wire["~links"] = std::move(links);
  }
  return wire;
}

Result<std::string> Encode(std::string_view subject, const any::Value& wire) {
  auto bytes = json::Encode(wire);
  if (!bytes) {
    return NewErrorf(kInternalError, "Conversion of {} to JSON failed: {}", subject, bytes.error());
  }
  return bytes;
}

}  // namespace

Result<std::string> PVToBytes(PV pv) { return Encode("PV", PVToWire(std::move(pv))); }

Result<std::string> HistToBytes(std::vector<PV> history) {
  any::List times;
  any::List values;
  any::List states;
  // Each round adds one entry to all three lists, so index i stands for the same process value in
  // each.
  for (PV& pv : history) {
    times.emplace_back(ToUnixMillis(pv.time));
    values.push_back(std::move(pv.value));
    states.emplace_back(pv.state.code);
  }
  return Encode("history", Triple(std::move(times), std::move(values), std::move(states)));
}

Result<std::string> ExgDataResultsToBytes(ExgDataResults results) {
  any::List writes;
  for (const Result<>& write : results.writes) {
    // A write that succeeded leaves a null, so that entry i still belongs to write i.
    writes.push_back(write ? any::Value() : ErrorToWire(write.error()));
  }
  any::List reads;
  for (ReadPVResult& read : results.reads) {
    // An entry has either "pv" or "error", which tells a value that was read from a failure.
    reads.emplace_back(read ? any::Record{{"pv", PVToWire(std::move(*read))}}
                            : any::Record{{"error", ErrorToWire(read.error())}});
  }
  any::Record wire;  // A braced list would copy all that was read.
  wire.push_back({"writeErrors", std::move(writes)});
  wire.push_back({"readResults", std::move(reads)});
  return Encode("ExgData results", std::move(wire));
}

Result<std::string> PropertiesToBytes(Properties properties, std::string_view url_prefix) {
  return Encode("properties", PropertiesToWire(std::move(properties), url_prefix));
}

Result<std::string> QueryResultToBytes(QueryResult result, std::string_view url_prefix) {
  any::Map object = PropertiesToWire(std::move(result.properties), url_prefix);
  // Set after the attributes, so it wins over one with the same name. "/a" with the prefix "/p"
  // gives "/p/a".
  object["~path"] = WithPrefix(std::move(result.path), url_prefix);
  return Encode("Query results", std::move(object));
}

// Unlike ErrorToWire, this leaves out the code and keeps an empty message.
std::string ErrorToBytes(const Error& error) {
  // Only numbers can fail to be encoded.
  return *json::Encode(any::Record{{"message", error.Message()}});
}

}  // namespace ostrel::kelo::encoding
