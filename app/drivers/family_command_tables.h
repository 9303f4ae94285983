#pragma once
// The command tables of the families that do not use the shared table alone. A command a family table
// lacks goes out with the shared code and a 4-byte length field.
#include "app/protocol/command_table.h"

namespace hc {

// One-byte codes, 1-byte length field (25 commands).
const CommandTable& dataLoggerCommandTable();
// One-byte codes, 4-byte length field (3 commands).
const CommandTable& vibrationMeterCommandTable();
// Two-byte codes, 4-byte length field (36 commands, its own general group).
const CommandTable& cableTesterCommandTable();
// Two-byte codes in group 10, 4-byte length field (22 commands).
const CommandTable& moistureMeterCommandTable();
// Two-byte codes, 4-byte length field (99 commands; the gauge's settings in a group 10 and a group 80
// generation).
const CommandTable& forceGaugeCommandTable();

} // namespace hc
