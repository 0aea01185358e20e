#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ccu/script/definitions.h"
#include "lib/any/value.h"
#include "lib/conc/context.h"
#include "lib/result.h"
#include "lib/tmpl/template.h"

namespace ostrel::ccu::script {

// What a script printed.
using Lines = std::vector<std::string>;

struct Reply;

// The detail of the error of a write whose text the CCU would take, but whose reply line would be
// too long for every later read of it. Such a write is not sent.
struct TextTooLong {
  bool operator==(const TextTooLong&) const = default;
};

// Runs HM scripts on ReGaHss, the CCU's logic layer. Each operation is one HTTP request, which is
// not retried. Thread-safe.
class Client {
 public:
  struct Settings {
    std::string addr;                      // The CCU's host name or address, without a port.
    size_t resp_limit = size_t{10} << 20;  // In bytes; a longer reply is an error.
  };

  // Cancelling `context` ends all calls at once, and fails all later ones.
  Client(conc::Context context, Settings settings)
      : context_(std::move(context)), settings_(std::move(settings)) {}

  // Whether calls fail for that reason, which is not worth a log line.
  bool IsCanceled() const { return context_.IsDone(); }

  // ReGaHss answers a syntax error with no lines, and a run-time error with too few. A line longer
  // than 64 KiB fails the call.
  Result<Lines> Execute(std::string_view script) const;
  Result<Lines> ExecuteTempl(const tmpl::Template& script, const any::Value& data = {}) const;

  Result<std::vector<AspectDef>> Rooms() const;
  Result<std::vector<AspectDef>> Functions() const;
  Result<std::vector<DeviceDef>> Devices() const;
  Result<std::vector<ChannelDef>> Channels(std::string_view device_id) const;
  Result<std::vector<ProgramDef>> Programs() const;

  // Leaves out a variable of another type, and with a warning one that cannot be parsed.
  Result<SysVarDefs> SystemVariables() const;

  // One value for each object, in their order. Check each value's `err`, which also tells of a
  // value too long for a reply.
  Result<std::vector<Value>> ReadValues(const std::vector<ValObjDef>& objects) const;
  Result<std::vector<Value>> ReadSysVars(const SysVarDefs& variables) const;

  // `value` must be of the very kind that a read gives: 2 is no FLOAT, and 2.0 no ENUM. A text that
  // could not be read back fails with TextTooLong.
  Result<> WriteValue(const ValObjDef& object, const any::Value& value) const;
  Result<> WriteSysVar(const SysVarDef& variable, const any::Value& value) const;

  Result<> ExecProgram(const ProgramDef& program) const;

  // Assumes that the CCU is in this machine's time zone.
  Result<Time> ReadExecTime(const ProgramDef& program) const;

 private:
  // Execute's reply, in which a line that is too long is only marked.
  Result<Reply> Post(std::string_view script) const;
  Result<Reply> PostTempl(const tmpl::Template& script, const any::Value& data) const;

  conc::Context context_;
  Settings settings_;
};

}  // namespace ostrel::ccu::script
