#include "ccu/itf/vdevices/catalogue.h"

#include <array>

namespace ostrel::ccu::itf::vdevices {
namespace {

using enum ValueType;

constexpr int kRWE = kAllOperations;
constexpr int kRE = kRead | kEvent;
constexpr int kWE = kWrite | kEvent;

constexpr auto kVoltageStates = std::to_array<std::string_view>({"NORMAL", "UNKNOWN", "OVERFLOW"});
constexpr auto kClimateStates =
    std::to_array<std::string_view>({"NORMAL", "UNKNOWN", "OVERFLOW", "UNDERFLOW"});
constexpr auto kMeterTypes = std::to_array<std::string_view>(
    {"GAS-SENSOR", "IR-SENSOR", "LED-SENSOR", "IEC-SENSOR", "UNKOWN"});

constexpr Range kVoltageState{"NORMAL", "NORMAL", "OVERFLOW"};
constexpr Range kClimateState{"NORMAL", "NORMAL", "UNDERFLOW"};
constexpr Range kDuration{0.5, 0.0, 85825945.6};
constexpr Range kCounter{0.0, 0.0, 1e6};

// clang-format off
// ID, type, operations, flags, {default, minimum, maximum}, control, unit, tab order, value list,
// initial value
constexpr auto kMaintenance = std::to_array<ParameterSpec>({
    {"UNREACH",        kBool, kRE,  kVisible | kService,           kAnyBool},
    {"STICKY_UNREACH", kBool, kRWE, kVisible | kService | kSticky, kAnyBool},
});

constexpr auto kSwitch = std::to_array<ParameterSpec>({
    {"STATE", kBool, kRWE, kVisible, kAnyBool, "SWITCH.STATE"},
});

constexpr auto kDoorSensor = std::to_array<ParameterSpec>({
    {"STATE", kBool, kRWE, kVisible, kAnyBool, "DOOR_SENSOR.STATE"},
});

constexpr auto kKey = std::to_array<ParameterSpec>({
    {"PRESS_SHORT", kAction, kWE, kVisible, kAnyBool, "BUTTON.SHORT"},
    {"PRESS_LONG",  kAction, kWE, kVisible, kAnyBool, "BUTTON.LONG"},
});

constexpr auto kAnalogInput = std::to_array<ParameterSpec>({
    {"VOLTAGE",        kFloat, kRWE, kVisible, kAnyFloat,     "ANALOG_INPUT.VOLTAGE"},
    {"VOLTAGE_STATUS", kEnum,  kRWE, kVisible, kVoltageState, "ANALOG_INPUT.VOLTAGE_STATUS", "", 0, kVoltageStates},
});

constexpr auto kDimmer = std::to_array<ParameterSpec>({
    {"LEVEL",     kFloat,  kRWE,   kVisible,             {0.0, 0.0, 1.0}, "DIMMER.LEVEL",     "100%", 0},
    {"OLD_LEVEL", kAction, kWrite, kVisible,             kAnyBool,        "DIMMER.OLD_LEVEL", "",     1},
    {"RAMP_TIME", kFloat,  kWrite, kVisible,             kDuration,       "NONE",             "s",    2},
    {"ON_TIME",   kFloat,  kWrite, kVisible,             kDuration,       "NONE",             "s",    3},
    {"WORKING",   kBool,   kRE,    kVisible | kInternal, kAnyBool,        "",                 "",     4},
});

constexpr auto kTemperature = std::to_array<ParameterSpec>({
    {"ACTUAL_TEMPERATURE",        kFloat,   kRWE, kVisible, {0.0, -3276.8, 3276.7}, "", "°C"},
    {"ACTUAL_TEMPERATURE_STATUS", kEnum,    kRWE, kVisible, kClimateState,          "", "", 0, kClimateStates},
    {"HUMIDITY",                  kInteger, kRWE, kVisible, {0, 0, 100},            "", "%"},
    {"HUMIDITY_STATUS",           kEnum,    kRWE, kVisible, kClimateState,          "", "", 0, kClimateStates},
});

constexpr auto kPowerMeter = std::to_array<ParameterSpec>({
    {"ENERGY_COUNTER", kFloat, kRWE, kVisible, {0.0, 0.0, 838860.7},  "POWERMETER.ENERGY_COUNTER", "Wh", 0},
    {"POWER",          kFloat, kRWE, kVisible, {0.0, 0.0, 167772.15}, "POWERMETER.POWER",          "W",  1},
    {"CURRENT",        kFloat, kRWE, kVisible, {0.0, 0.0, 65535.0},   "POWERMETER.CURRENT",        "mA", 2},
    {"VOLTAGE",        kFloat, kRWE, kVisible, {0.0, 0.0, 6553.5},    "POWERMETER.VOLTAGE",        "V",  3},
    {"FREQUENCY",      kFloat, kRWE, kVisible, {0.0, 48.72, 51.27},   "POWERMETER.FREQUENCY",      "Hz", 4},
    {"BOOT",           kBool,  kRE,  kVisible | kInternal, kAnyBool,  "POWERMETER.BOOT",           "",   5, {}, true},
});

constexpr auto kEnergyCounter = std::to_array<ParameterSpec>({
    {"IEC_ENERGY_COUNTER", kFloat, kRWE, kVisible, kCounter,  "POWERMETER_IEC1.IEC_ENERGY_COUNTER", "kWh", 0},
    {"IEC_POWER",          kFloat, kRWE, kVisible, kAnyFloat, "POWERMETER_IEC1.IEC_POWER",          "W",   1},
});

// Only the first two ever change. The CCU expects the others of this type of channel.
constexpr auto kGasCounter = std::to_array<ParameterSpec>({
    {"GAS_ENERGY_COUNTER", kFloat, kRWE, kVisible, kCounter,  "POWERMETER_IEC1.GAS_ENERGY_COUNTER", "m3",   0},
    {"GAS_POWER",          kFloat, kRWE, kVisible, kAnyFloat, "POWERMETER_IEC1.GAS_POWER",          "m3/h", 1},
    {"ENERGY_COUNTER",     kFloat, kRE,  kVisible, kCounter,  "POWERMETER_IEC1.ENERGY_COUNTER",     "Wh",   2},
    {"POWER",              kFloat, kRE,  kVisible, kAnyFloat, "POWERMETER_IEC1.POWER",              "W",    3},
    {"IEC_ENERGY_COUNTER", kFloat, kRE,  kVisible, kCounter,  "POWERMETER_IEC1.IEC_ENERGY_COUNTER", "kWh",  4},
    {"IEC_POWER",          kFloat, kRE,  kVisible, kAnyFloat, "POWERMETER_IEC1.IEC_POWER",          "W",    5},
    {"BOOT",               kBool,  kRE,  kVisible | kInternal, kAnyBool, "POWERMETER_IEC1.BOOT",    "",     6},
});
// clang-format on

constexpr std::array kGasCounterMaster{EnumSpec("METER_TYPE", kRead, kInternal, kMeterTypes)};

}  // namespace

constexpr ChannelSpec kMaintenanceChannel{"MAINTENANCE", kMaintenance, {}, kVisible | kInternal};
constexpr ChannelSpec kSwitchChannel{"SWITCH", kSwitch};
constexpr ChannelSpec kDoorSensorChannel{"SHUTTER_CONTACT", kDoorSensor};
constexpr ChannelSpec kKeyChannel{"KEY_TRANSCEIVER", kKey};
constexpr ChannelSpec kAnalogInputChannel{"ANALOG_INPUT_TRANSMITTER", kAnalogInput};
constexpr ChannelSpec kDimmerChannel{"DIMMER", kDimmer};
constexpr ChannelSpec kTemperatureChannel{"CLIMATE_TRANSCEIVER", kTemperature};
constexpr ChannelSpec kPowerMeterChannel{"POWERMETER", kPowerMeter};
constexpr ChannelSpec kEnergyCounterChannel{"POWERMETER_IEC1", kEnergyCounter};
constexpr ChannelSpec kGasCounterChannel{"POWERMETER_IEC1", kGasCounter, kGasCounterMaster};

void SetUnreach(const Channel& maintenance, bool unreach) {
  maintenance.ValueParamset().Get<BoolParameter>("UNREACH").Set(unreach);
  if (unreach) {
    maintenance.ValueParamset().Get<BoolParameter>("STICKY_UNREACH").Set(true);
  }
}

}  // namespace ostrel::ccu::itf::vdevices
