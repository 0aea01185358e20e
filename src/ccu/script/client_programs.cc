#include "ccu/script/client.h"
#include "ccu/script/log.h"
#include "ccu/script/reply.h"
#include "ccu/script/scripts.h"
#include "ccu/script/timestamp.h"

namespace ostrel::ccu::script {

Result<> Client::ExecProgram(const ProgramDef& program) const {
  constexpr std::string_view kActivity = "Executing program";
  kLog.Debug("{}: {}", kActivity, program.display_name);
  ASSIGN_OR_RETURN(const Lines reply, ExecuteTempl(kExecProgram, program.ise_id));
  if (reply.size() != 1) {
    return Errorf("{}: Expected exactly one response line", kActivity);
  }
  RETURN_IF_ERROR(AfterOK(reply, kActivity));
  return {};
}

Result<Time> Client::ReadExecTime(const ProgramDef& program) const {
  constexpr std::string_view kActivity = "Reading last executing time";
  kLog.Debug("{}: {}", kActivity, program.display_name);
  ASSIGN_OR_RETURN(const Lines reply, ExecuteTempl(kReadExecTime, program.ise_id));
  ASSIGN_OR_RETURN(const auto lines, AfterOK(reply, kActivity));
  if (lines.empty()) {
    return Errorf("{}: Unexpected end of response", kActivity);
  }
  const std::optional<Time> time = ParseLocalTime(lines.front());
  if (!time) {
    return Errorf("{}: Invalid timestamp: {}", kActivity, lines.front());
  }
  return *time;
}

}  // namespace ostrel::ccu::script
