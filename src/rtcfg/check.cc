/*
 * Decides whether virtual devices fit what XML-RPC, CCU addresses and MQTT topics can carry.
 * CheckDevice goes through the address, the type and then each channel's master parameters, and
 * stops at the first fault. The helpers return bare reasons, to which it adds the device and the
 * field. FindSharedAddresses instead looks across all devices and collects every clash. Nothing
 * here changes a device or keeps state between calls.
 */
#include "rtcfg/check.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <string>

#include "ccu/itf/xmlrpc/encode.h"
#include "lib/text/number.h"
#include "lib/text/unicode.h"

namespace ostrel::rtcfg {
namespace {

namespace xmlrpc = ccu::itf::xmlrpc;

// ":" parts a channel's address from its device's, and the others are special in MQTT topics, of
// which an address is a level.
constexpr std::string_view kReservedInAddress = ":/+#";

// TakeCharacter shortens rest from the front, which ends the loop. An empty name passes, so
// CheckAddress has to refuse that itself.
Result<> CheckName(std::string_view name) {
  RETURN_IF_ERROR(xmlrpc::CheckText(name));
  for (std::string_view rest = name; !rest.empty();) {
    const char32_t code = text::TakeCharacter(rest).code;
    if (!text::IsPrintable(code)) {
      return Errorf("character U+{:04X} is not printable", static_cast<std::uint32_t>(code));
    }
  }
  return {};
}

Result<> CheckAddress(std::string_view address) {
  if (address.empty()) {
    return Error("it is empty");
  }
  // A search by bytes is enough in UTF-8, where no byte of a longer character equals an ASCII one,
  // so address[at] is the whole character.
  if (const size_t at = address.find_first_of(kReservedInAddress); at != std::string_view::npos) {
    return Errorf("character \"{}\" is not allowed", address[at]);
  }
  return CheckName(address);
}

// Values of other kinds than text and number are refused by the parameters as they are loaded.
Result<> CheckMasterParamset(const Channel& channel, std::string_view address) {
  for (const auto& [id, value] : channel.master_paramset) {
    if (const auto* text = value.As<std::string>()) {
      if (const auto carried = xmlrpc::CheckText(*text); !carried) {
        return Errorf("invalid master parameter {}.{}: {}", address, id, carried.error());
      }
    }
  }
  if (channel.kind != ChannelKind::kMQTTDimmer) {
    return {};
  }
  // A bound that is not set takes its default, 0 or 1, which leaves any width finite.
  const auto number = [&](std::string_view id) -> const double* {
    // Null both for a missing entry and for one that holds no double, so the range is checked only
    // when both bounds are numbers.
    const auto entry = channel.master_paramset.find(id);
    return entry == channel.master_paramset.end() ? nullptr : entry->second.As<double>();
  };
  const double* min = number("RANGE_MIN");
  const double* max = number("RANGE_MAX");
  if (min != nullptr && max != nullptr) {
    if (const auto checked = CheckRange(*min, *max); !checked) {
      return Errorf("invalid master parameters {}.RANGE_MIN and RANGE_MAX: {}", address,
                    checked.error());
    }
  }
  return {};
}

}  // namespace

Result<> CheckDevice(std::string_view key, const Device& device) {
  const auto invalid = [&](std::string_view field, const Error& error) {
    return Errorf("Virtual device {}: invalid {}: {}", text::Quote(key), field, error);
  };
  if (const auto checked = CheckAddress(device.address); !checked) {
    return invalid("Address", checked.error());
  }
  if (const auto checked = CheckName(device.hm_type); !checked) {
    return invalid("HMType", checked.error());
  }
  for (size_t i = 0; i < device.channels.size(); ++i) {
    // Channels count from 1: the entry at index 1 of a device A is named A:2 in errors.
    const std::string address = fmt::format("{}:{}", device.address, i + 1);
    if (const auto checked = CheckMasterParamset(device.channels[i], address); !checked) {
      return Errorf("Virtual device {}: {}", text::Quote(key), checked.error());
    }
  }
  return {};
}

std::vector<Error> FindSharedAddresses(const Table<Device>& devices) {
  std::vector<Error> shared;
  // The views point into devices, which outlives this map and does not change meanwhile.
  std::map<std::string_view, std::string_view> first_keys;
  for (const auto& [key, device] : devices) {
    // try_emplace keeps the earlier entry, so with keys a, b and c at one address the errors pair
    // a with b and a with c.
    const auto [first, added] = first_keys.try_emplace(device.address, key);
    if (!added) {
      shared.push_back(Errorf("Virtual devices {} and {} have the same Address {}",
                              text::Quote(first->second), text::Quote(key),
                              text::Quote(device.address)));
    }
  }
  return shared;
}

Result<> CheckRange(double min, double max) {
  // The difference can overflow though both bounds are finite: -1e308 to 1.7e308 gives infinity.
  // NaN fails too, while a zero or negative width passes as long as it is finite.
  if (!std::isfinite(max - min)) {
    return Errorf("width of range {} to {} is not finite", text::FormatFloat(min),
                  text::FormatFloat(max));
  }
  return {};
}

}  // namespace ostrel::rtcfg
