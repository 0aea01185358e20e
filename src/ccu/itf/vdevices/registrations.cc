#include "ccu/itf/vdevices/registrations.h"

#include <system_error>

#include "lib/fs/file.h"
#include "lib/json/encode.h"
#include "lib/json/node.h"

namespace ostrel::ccu::itf::vdevices {
namespace {

// Only Ostrel reads it.
constexpr mode_t kPrivateMode = 0600;

}  // namespace

Result<Registrations> ReadRegistrations(const std::string& path) {
  auto text = fs::ReadFile(path);
  if (!text) {
    if (text.error().Is(std::errc::no_such_file_or_directory)) {
      return Registrations();
    }
    return std::move(text.error());
  }
  ASSIGN_OR_RETURN(const json::Literal document, json::DecodeLiteral(*text));
  if (document.trailing_content) {
    return Error("invalid content after top-level value");
  }
  const json::Node root(document);
  root.AllowOnly({"LogicLayers"});
  Registrations registrations;
  for (const json::Node& entry : root.Field("LogicLayers").Elements()) {
    entry.AllowOnly({"URL", "InterfaceID"});
    Registration& registration = registrations.emplace_back(Registration{
        .url = entry.Field("URL").String(), .interface_id = entry.Field("InterfaceID").String()});
    if (registration.url.empty()) {
      entry.SetErr(Error("json: a logic layer has no URL"));
    }
  }
  RETURN_IF_ERROR(root.Err());
  return registrations;
}

Result<> WriteRegistrations(const std::string& path, const Registrations& registrations) {
  any::List entries;
  for (const auto& [url, interface_id] : registrations) {
    entries.emplace_back(
        any::Record{{.name = "URL", .value = url}, {.name = "InterfaceID", .value = interface_id}});
  }
  ASSIGN_OR_RETURN(const std::string text,
                   json::Encode(any::Record{{.name = "LogicLayers", .value = std::move(entries)}},
                                json::Layout::kIndented));
  return fs::ReplaceFile(path, text + "\n", kPrivateMode);
}

}  // namespace ostrel::ccu::itf::vdevices
