/*
 * Reads and writes the logic layers that have registered, as a JSON object whose one field,
 * "LogicLayers", is an array of URL and interface ID pairs. Reading fails as a whole if the text,
 * the root object or the array is malformed, while a bad entry is only noted beside the good ones.
 * Writing replaces the whole list, so a caller hands over all that is to stay.
 */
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

Result<RegistrationsFile> ReadRegistrations(const std::string& path) {
  auto text = fs::ReadRegularFile(path);
  if (!text) {
    if (text.error().Is(std::errc::no_such_file_or_directory)) {
      return RegistrationsFile();
    }
    return std::move(text.error());
  }
  ASSIGN_OR_RETURN(const json::Literal document, json::DecodeLiteral(*text));
  if (document.trailing_content) {
    return Error("invalid content after top-level value");
  }
  const json::Node root(document);
  root.AllowOnly({"LogicLayers"});
  const std::vector<json::Node> entries = root.Field("LogicLayers").Elements();
  // The node gathers the errors of the calls above, so this one check covers an unknown field and
  // a LogicLayers that is no array.
  RETURN_IF_ERROR(root.Err());
  RegistrationsFile file;
  for (size_t place = 0; place < entries.size(); ++place) {
    const json::Node entry = entries[place].Alone();
    entry.AllowOnly({"URL", "InterfaceID"});
    Registration registration{.url = entry.Field("URL").String(),
                              .interface_id = entry.Field("InterfaceID").String()};
    // Neither is ever kept: "init" refuses the one and takes the other as an unregistration.
    if (registration.url.empty()) {
      // An earlier error stays the reported one: for {"URL": 1} the reason is that URL is not a
      // string, not that there is none.
      entry.SetErr(Error("json: a logic layer has no URL"));
    } else if (registration.interface_id.empty()) {
      entry.SetErr(Error("json: a logic layer has no interface ID"));
    }
    if (const auto& valid = entry.Err(); !valid) {
      file.skipped.emplace_back(place, valid.error());
    } else {
      file.registrations.push_back(std::move(registration));
    }
  }
  return file;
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
