#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ccu/itf/descriptions.h"
#include "ccu/itf/xmlrpc/query.h"
#include "ccu/itf/xmlrpc/value.h"
#include "lib/any/value.h"
#include "lib/result.h"

// Descriptions and parameter sets as RPC values.
namespace ostrel::ccu::itf {

// Far beyond any real list. An empty description takes 8 bytes on the wire and over 500 in memory.
inline constexpr size_t kMaxDeviceDescriptions = 50'000;

// Roughly the memory that a decoded list takes, in bytes.
size_t Footprint(const DeviceDescriptions& descriptions);
size_t Footprint(const std::vector<std::string>& texts);

// These leave their errors in the query. A missing key is none, and gives a zero value.
void ReadFrom(const xmlrpc::Query& query, DeviceDescription& description);
void ReadFrom(const xmlrpc::Query& query, DeviceDescriptions& descriptions);
void ReadFrom(const xmlrpc::Query& query, ParameterDescription& description);
void ReadFrom(const xmlrpc::Query& query, ParamsetDescription& description);
void ReadFrom(const xmlrpc::Query& query, any::Map& paramset);

// Reads the reply to a call of `method`.
template <typename T>
Result<T> ReadReply(std::string_view method, const xmlrpc::Value& reply) {
  const xmlrpc::Query query(reply);
  T content;
  ReadFrom(query, content);
  if (!query.Err()) {
    return Errorf("Invalid XML response for {}: {}", method, query.Err().error());
  }
  return content;
}

xmlrpc::Value ToValue(const DeviceDescription& description);
xmlrpc::Value ToValue(const DeviceDescriptions& descriptions);

// These fail for a parameter that lacks its default, minimum or maximum.
Result<xmlrpc::Value> ToValue(const ParameterDescription& description);
Result<xmlrpc::Value> ToValue(const ParamsetDescription& description);

}  // namespace ostrel::ccu::itf
