/*
 * Turns plain functions into items of the object tree, so that a value can be published without a
 * class of its own. Each read or write calls the stored function and returns its result, errors
 * included; nothing is cached or locked here. ROVariable offers no PVWriter, so the service
 * refuses a write to it before any function is called. The New functions build the item and put it
 * into the collection in one step.
 */
#pragma once

#include <functional>
#include <utility>

#include "kelo/model/capabilities.h"
#include "kelo/model/collection.h"
#include "kelo/model/object.h"

namespace ostrel::kelo::model {

using ReadPVFunc = std::function<Result<PV>()>;
using WritePVFunc = std::function<Result<>(const PV&)>;

// An item whose process value comes from a function, which must be thread-safe.
class ROVariable : public Object, public PVReader {
 public:
  ROVariable(const Collection& collection, BasicObject basics, ReadPVFunc read)
      : Object(collection, std::move(basics)), read_(std::move(read)) {}

  // An empty std::function would throw std::bad_function_call here, so the constructor has to be
  // given a callable one.
  Result<PV> ReadPV() final { return read_(); }

 private:
  ReadPVFunc read_;
};

// The same with a function that takes written values.
class Variable : public ROVariable, public PVWriter {
 public:
  Variable(const Collection& collection, BasicObject basics, ReadPVFunc read, WritePVFunc write)
      : ROVariable(collection, std::move(basics), std::move(read)), write_(std::move(write)) {}

  Result<> WritePV(const PV& pv) final { return write_(pv); }

 private:
  WritePVFunc write_;
};

inline Handle<ROVariable> NewROVariable(ChangeableCollection& collection, BasicObject basics,
                                        ReadPVFunc read) {
  return PutItem<ROVariable>(collection, std::move(basics), std::move(read));
}

inline Handle<Variable> NewVariable(ChangeableCollection& collection, BasicObject basics,
                                    ReadPVFunc read, WritePVFunc write) {
  return PutItem<Variable>(collection, std::move(basics), std::move(read), std::move(write));
}

}  // namespace ostrel::kelo::model
