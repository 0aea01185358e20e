#pragma once

#include <utility>

#include "ccu/script/client.h"
#include "ccu/script/definitions.h"
#include "kelo/model/capabilities.h"
#include "kelo/model/collection.h"

// The objects of ReGaHss that have a process value. Every read and write runs an HM script on the
// caller's thread. Thread-safe.
namespace ostrel::vmodel {

template <typename Def>
class ReGaItem : public kelo::model::Object,
                 public kelo::model::PVReader,
                 public kelo::model::PVWriter {
 public:
  const Def& Definition() const { return def_; }

 protected:
  ReGaItem(const kelo::model::Collection& collection, kelo::model::BasicObject basics, Def def,
           const ccu::script::Client& client)
      : Object(collection, std::move(basics)), def_(std::move(def)), client_(client) {}

  const ccu::script::Client& ScriptClient() const { return client_; }

 private:
  Def def_;
  const ccu::script::Client& client_;
};

class SysVar final : public ReGaItem<ccu::script::SysVarDef> {
 public:
  SysVar(const kelo::model::Collection& collection, const ccu::script::SysVarDef& def,
         const ccu::script::Client& client);

  Result<kelo::PV> ReadPV() override;
  Result<> WritePV(const kelo::PV& pv) override;
};

// Reads as false with the time of its last run. Writing true starts it.
class Program final : public ReGaItem<ccu::script::ProgramDef> {
 public:
  Program(const kelo::model::Collection& collection, const ccu::script::ProgramDef& def,
          const ccu::script::Client& client);

  Result<kelo::PV> ReadPV() override;
  Result<> WritePV(const kelo::PV& pv) override;
};

}  // namespace ostrel::vmodel
