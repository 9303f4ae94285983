// The flow meter's settings commands the tests read from and write to the simulator.
#pragma once

#include "app/base/byte_io.h"

namespace hc::flow_commands {

// Names the two-byte command codes under which the simulated flow meter keeps its settings, used
// as keys to preset a value, look up what a page has written or put a fault on a command. Being
// inline, they are one set of objects for all files that include the header.
inline const Bytes kInner = {0x05, 0x01};
inline const Bytes kOuter = {0x05, 0x03};
inline const Bytes kPipe = {0x05, 0x05};
inline const Bytes kWall = {0x05, 0x07};
inline const Bytes kLiner = {0x05, 0x09};
inline const Bytes kLinerThickness = {0x05, 0x0B};
inline const Bytes kFluid = {0x05, 0x0D};
inline const Bytes kCompensation = {0x05, 0x17};
inline const Bytes kVelocityUnit = {0x05, 0x19};
inline const Bytes kFlowRateUnit = {0x05, 0x1B};
inline const Bytes kTemperatureUnit = {0x05, 0x1F};
inline const Bytes kAlarmMode = {0x05, 0x25};
inline const Bytes kLowerLimit = {0x05, 0x27};
inline const Bytes kUpperLimit = {0x05, 0x29};
inline const Bytes kMeasurand = {0x05, 0x2B};
inline const Bytes kDamping = {0x05, 0x2D};
inline const Bytes kCosts = {0x05, 0x31};
inline const Bytes kThreshold = {0x05, 0x33};

} // namespace hc::flow_commands
