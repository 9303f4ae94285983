#pragma once
// What the application knows of each instrument model, in one table: the family driver built for it
// with the family's command table, the word a failed search probe is logged under, the channel count the
// search records for the model name the instrument answers, and the model's channel setup. A new family
// is one set of rows here.
#include <memory>
#include <string>
#include <string_view>

#include "app/drivers/channel_setup.h"
#include "app/protocol/command_table.h"
#include "app/protocol/device_driver.h"
#include "app/protocol/device_model.h"

namespace hc {

struct DeviceFamily {
    Device device;
    // Builds the family's driver for a port; nothing is sent (the caller probes it with `getDeviceInfo`).
    std::shared_ptr<DeviceDriver> (*createDriver)(const std::string& portName);
    // None for the Bluetooth oil tester: no port, no protocol session, no probe.
    const CommandTable* commandTable;
    std::string_view probeLogWord;
    int (*channelCount)(std::string_view modelName);
    // None for the family entries ("Norvell-Riva", "Norvell-Moro") and the cable tester.
    const ChannelSetup* channelSetup;

    bool isSerial() const { return commandTable != nullptr; }
};

const DeviceFamily& deviceFamily(Device device);

// The driver of the model's family; the oil tester's driver takes no port.
std::shared_ptr<DeviceDriver> createDriver(Device device, const std::string& portName);
// The driver for the first `Device` whose display name the model name contains; none when no model
// matches.
std::shared_ptr<DeviceDriver> createDriver(const std::string& portName, const std::string& modelName);

} // namespace hc
