/*
 * Connects the measuring channels to MQTT topics through NumberInput. Each link function first
 * builds its inputs, which adds their parameters to the link, and leaves subscribing to a start
 * callback, when the configured texts are read. A received number then goes through one of the
 * setters here into a parameter of VALUES.
 */
#include <initializer_list>
#include <string>

#include "lib/text/number.h"
#include "virtdev/inputs.h"
#include "virtdev/linked_kinds.h"

namespace ostrel::virtdev {
namespace {

using ccu::itf::vdevices::FloatParameter;
using ccu::itf::vdevices::IntParameter;

// The setter keeps a reference to the parameter, which must outlive it.
std::function<Result<>(double)> SetFloat(const Link& link, std::string_view id) {
  return [&parameter = link.Values().Get<FloatParameter>(id)](double number) {
    return parameter.InternalSetValue(number);
  };
}

std::function<Result<>(double)> SetTruncated(const Link& link, std::string_view id) {
  return [&parameter = link.Values().Get<IntParameter>(id)](double number) -> Result<> {
    const auto integer = text::TruncateToInt(number);
    // NumberInput logs this error and sets the status to unknown; the parameter keeps its last
    // value.
    if (!integer) {
      return Errorf("Value does not fit an integer: {}", text::FormatFloat(number));
    }
    return parameter.InternalSetValue(*integer);
  };
}

// The measured value `id` of a sensor, which has a status beside it.
NumberInput::Target Sensor(const Link& link, std::string_view noun, const std::string& id,
                           decltype(SetFloat) setter = SetFloat) {
  return {.subject = fmt::format("{} {}", noun, link.Address()),
          .set = setter(link, id),
          .status = &link.Values().Get<IntParameter>(id + "_STATUS")};
}

// Gives each of the `measures` a topic of its own. Their VALUES have `prefix` in front.
void LinkMeter(Link& link, const std::string& prefix, std::initializer_list<std::string> measures) {
  // With the prefix "IEC_", the measure "POWER" is configured by POWER_TOPIC and its kin but sets
  // IEC_POWER. These targets have no status, so a failed extraction shows only in the log.
  for (const std::string& measure : measures) {
    const NumberInput input(link, measure + "_");
    const NumberInput::Target target{.subject = fmt::format("{}.{}", link.Address(), measure),
                                     .set = SetFloat(link, prefix + measure),
                                     .warning_prefix = "analog receiver "};
    link.OnStart([input, target] { input.Subscribe(target); });
  }
}

}  // namespace

void LinkAnalogReceiver(Link& link) {
  const NumberInput input(link, "");
  link.OnStart([&link, input] { input.Subscribe(Sensor(link, "analog receiver", "VOLTAGE")); });
}

void LinkTemperature(Link& link) {
  const NumberInput temperature(link, "TEMPERATURE_");
  const NumberInput humidity(link, "HUMIDITY_");
  link.OnStart([&link, temperature, humidity] {
    // An empty temperature topic also gives true, so humidity works alone. Only an extractor that
    // cannot be made stops both.
    if (temperature.Subscribe(Sensor(link, "temperature", "ACTUAL_TEMPERATURE"))) {
      humidity.Subscribe(Sensor(link, "humidity", "HUMIDITY", SetTruncated));
    }
  });
}

void LinkPowerMeter(Link& link) {
  LinkMeter(link, "", {"ENERGY_COUNTER", "POWER", "CURRENT", "VOLTAGE", "FREQUENCY"});
}

void LinkEnergyCounter(Link& link) { LinkMeter(link, "IEC_", {"ENERGY_COUNTER", "POWER"}); }

void LinkGasCounter(Link& link) { LinkMeter(link, "GAS_", {"ENERGY_COUNTER", "POWER"}); }

}  // namespace ostrel::virtdev
