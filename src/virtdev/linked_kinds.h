#pragma once

#include "virtdev/link.h"

// The MASTER parameters and the logic of the channels that are linked to MQTT.
namespace ostrel::virtdev {

// digital_kinds.cc
void LinkKeySender(Link& link);
void LinkKeyReceiver(Link& link);
void LinkSwitch(Link& link);
void LinkSwitchFeedback(Link& link);
void LinkDoorSensor(Link& link);

// analog_kinds.cc
void LinkAnalogReceiver(Link& link);
void LinkTemperature(Link& link);
void LinkPowerMeter(Link& link);
void LinkEnergyCounter(Link& link);
void LinkGasCounter(Link& link);

// dimmer_kind.cc
void LinkDimmer(Link& link);

}  // namespace ostrel::virtdev
