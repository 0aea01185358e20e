#include "ccu/script/client.h"
#include "ccu/script/log.h"
#include "ccu/script/reply.h"
#include "ccu/script/scripts.h"

namespace ostrel::ccu::script {
namespace {

using Fields = std::vector<std::string>;

Error InvalidLine(std::string_view activity, std::string_view line) {
  return Errorf("{}: Invalid response line: {}", activity, line);
}

// Makes a record of each line behind the "OK".
template <typename Make, typename Def = std::invoke_result_t<Make, Fields>>
Result<std::vector<Def>> ParseList(const Result<Lines>& reply, std::string_view activity,
                                   size_t field_count, Make make) {
  if (!reply) {
    return reply.error();
  }
  ASSIGN_OR_RETURN(const auto lines, AfterOK(*reply, activity));
  std::vector<Def> defs;
  for (const std::string& line : lines) {
    const Fields fields = SplitFields(line);
    if (fields.size() != field_count) {
      return InvalidLine(activity, line);
    }
    defs.push_back(make(fields));
  }
  return defs;
}

Result<std::vector<AspectDef>> ParseAspects(const Result<Lines>& reply) {
  return ParseList(reply, "Retrieving rooms/channels", 3, [](const Fields& fields) {
    return AspectDef{.ise_id = fields[0], .display_name = fields[1], .comment = fields[2]};
  });
}

Fields ParseIDs(std::string_view line) {
  Fields ids = SplitFields(line);
  return ids.front().empty() ? Fields() : ids;
}

}  // namespace

Result<std::vector<AspectDef>> Client::Rooms() const {
  kLog.Debug("Retrieving rooms");
  return ParseAspects(ExecuteTempl(kEnumAspects, "ID_ROOMS"));
}

Result<std::vector<AspectDef>> Client::Functions() const {
  kLog.Debug("Retrieving functions");
  return ParseAspects(ExecuteTempl(kEnumAspects, "ID_FUNCTIONS"));
}

Result<std::vector<DeviceDef>> Client::Devices() const {
  kLog.Debug("Retrieving devices");
  return ParseList(ExecuteTempl(kEnumDevices), "Retrieving devices", 3, [](const Fields& fields) {
    return DeviceDef{.ise_id = fields[0], .display_name = fields[1], .address = fields[2]};
  });
}

Result<std::vector<ProgramDef>> Client::Programs() const {
  kLog.Debug("Retrieving programs");
  return ParseList(ExecuteTempl(kEnumPrograms), "Retrieving programs", 5, [](const Fields& fields) {
    return ProgramDef{.ise_id = fields[0],
                      .display_name = fields[1],
                      .description = fields[2],
                      .active = fields[3] == "true",
                      .visible = fields[4] == "true"};
  });
}

Result<std::vector<ChannelDef>> Client::Channels(std::string_view device_id) const {
  kLog.Debug("Retrieving channels of device: {}", device_id);
  const std::string activity = fmt::format("Retrieving channels of device {}", device_id);
  ASSIGN_OR_RETURN(const Lines reply, ExecuteTempl(kEnumChannels, device_id));
  ASSIGN_OR_RETURN(auto lines, AfterOK(reply, activity));
  std::vector<ChannelDef> channels;
  for (; !lines.empty(); lines = lines.subspan(3)) {
    if (lines.size() < 3) {
      return Errorf("{}: Remaining lines are not complete", activity);
    }
    const Fields fields = SplitFields(lines[0]);
    if (fields.size() < 3) {
      return InvalidLine(activity, lines[0]);
    }
    channels.push_back({.ise_id = fields[0],
                        .display_name = fields[1],
                        .address = fields[2],
                        .rooms = ParseIDs(lines[1]),
                        .functions = ParseIDs(lines[2])});
  }
  return channels;
}

}  // namespace ostrel::ccu::script
