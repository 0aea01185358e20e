#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kelo/model/object.h"
#include "kelo/pv.h"
#include "kelo/service.h"
#include "lib/result.h"

// What an Object can offer by deriving from it as well. Any thread may call these, several at once,
// and their errors reach the client as they are.
namespace ostrel::kelo::model {

class PVReader {
 public:
  virtual ~PVReader() = default;
  virtual Result<PV> ReadPV() = 0;
};

class PVWriter {
 public:
  virtual ~PVWriter() = default;
  virtual Result<> WritePV(const PV& pv) = 0;
};

class HistoryReader {
 public:
  virtual ~HistoryReader() = default;
  virtual Result<std::vector<PV>> ReadHistory(Time begin, Time end, std::int64_t limit) = 0;
};

class HistoryWriter {
 public:
  virtual ~HistoryWriter() = default;
  virtual Result<> WriteHistory(const std::vector<PV>& history) = 0;
};

class AttributeWriter {
 public:
  virtual ~AttributeWriter() = default;
  virtual Result<> WriteAttributes(const AttrValues& attributes) = 0;
};

// A collection that clients may change.
class CollectionModifier {
 public:
  virtual ~CollectionModifier() = default;
  virtual Result<> CreateItem(std::string_view identifier, const AttrValues& attributes) = 0;
  virtual Result<> DeleteItem(std::string_view identifier) = 0;
};

struct BasicLink {
  Handle<> target;
  std::string role;
};

// An object with links beyond those to its collection and its items.
class LinkReader {
 public:
  virtual ~LinkReader() = default;
  virtual std::vector<BasicLink> ReadLinks() const = 0;
};

}  // namespace ostrel::kelo::model
