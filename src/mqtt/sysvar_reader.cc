/*
 * Polls the system variables on a background task and publishes the marked ones that have changed.
 * A cycle runs from FindMarked, which lists and inspects the variables, through one script call
 * for all the marked values, to PublishIfChanged for each of them. A failure of a single variable
 * goes to Report and does not end the cycle. `published_` carries what was sent from one cycle to
 * the next.
 */
#include "mqtt/sysvar_reader.h"

#include <utility>

#include "lib/any/query.h"
#include "lib/conc/daemon.h"
#include "lib/text/strings.h"
#include "lib/text/unicode.h"
#include "mqtt/log.h"

namespace ostrel::mqtt {

using ccu::script::ValObjDef;

SysVarReader::SysVarReader(kelo::Service& service, const ccu::script::Client& script_client,
                           Server& server, conc::Clock::duration cycle)
    : service_(service), script_client_(script_client), server_(server), cycle_(cycle) {}

void SysVarReader::Start() {
  kLog.Debug("Starting system variable reader");
  task_ = conc::DaemonFunc([this](const conc::Context& context) {
    // The wait comes first, so the first poll starts one cycle after Start.
    while (context.Sleep(cycle_)) {
      conc::RunGuarded([this] { Report(Poll()); });
    }
    kLog.Debug("Stopping system variable reader");
  });
}

Result<> SysVarReader::Poll() {
  ASSIGN_OR_RETURN(const auto marked, FindMarked());
  if (marked.empty()) {
    return {};
  }
  ASSIGN_OR_RETURN(const auto values, script_client_.ReadValues(marked));
  // Values are matched to variables by index, so `values` must hold one entry per marked variable,
  // in the same order.
  for (size_t i = 0; i < marked.size(); ++i) {
    Report(PublishIfChanged(marked[i].ise_id, values[i]));
  }
  return {};
}

Result<std::vector<ValObjDef>> SysVarReader::FindMarked() {
  ASSIGN_OR_RETURN(const kelo::Properties collection, service_.ReadProperties("/sysvar"));
  std::vector<ValObjDef> marked;
  for (const kelo::Link& link : collection.links) {
    if (link.role != "sysvar") {
      continue;
    }
    // A variable may have been deleted since it was listed.
    if (auto variable = Inspect("/sysvar/" + link.target); !variable) {
      Report(variable.error());
    } else if (*variable) {
      marked.push_back(std::move(**variable));
    }
  }
  return marked;
}

Result<std::optional<ValObjDef>> SysVarReader::Inspect(const std::string& path) {
  ASSIGN_OR_RETURN(const kelo::Properties properties, service_.ReadProperties(path));
  const any::MapQuery attributes(properties.attributes);
  std::optional<ValObjDef> variable;
  // The identifier and type are asked for only once the description matches, so an unmarked
  // variable may lack them.
  if (text::Contains(text::ToLower(attributes.TryKey("description").String()), "mqtt")) {
    variable = {.ise_id = attributes.Key("identifier").String(),
                .type = attributes.Key("type").String()};
  }
  RETURN_IF_ERROR(attributes.Err());
  return variable;
}

Result<> SysVarReader::PublishIfChanged(const std::string& ise_id,
                                        const ccu::script::Value& value) {
  if (value.err) {
    return *value.err;
  }
  const kelo::PV pv{.time = kelo::ToTime(value.timestamp),
                    .value = value.value,
                    .state = value.uncertain ? kelo::kStateUncertain : kelo::kStateGood};
  if (const auto last = published_.find(ise_id); last == published_.end() || last->second != pv) {
    RETURN_IF_ERROR(server_.PublishPV("sysvar/status/" + ise_id, pv, {.qos = 2, .retain = true}));
    // Recorded only after a successful publish, so that a failed one is tried again in a later
    // cycle.
    published_[ise_id] = pv;
  }
  return {};
}

void SysVarReader::Report(const Result<>& outcome) const {
  // Once the client is cancelled, failures are expected and are not logged.
  if (!outcome && !script_client_.IsCanceled()) {
    kLog.Error("System variable reader: {}", outcome.error());
  }
}

}  // namespace ostrel::mqtt
