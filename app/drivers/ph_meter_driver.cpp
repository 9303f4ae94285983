/*
 * Hands the unit read and the record download to SerialDriver helpers.
 */
#include "app/drivers/ph_meter_driver.h"

namespace hc {

PhMeterDriver::PhMeterDriver(std::string portName)
    : SerialDriver(std::move(portName), Device::norvellQuil4, kChannelCount) {}

QCoro::Task<std::string> PhMeterDriver::getTemperatureUnit() {
    return readMapped("getTemperatureUnit", Commands::cmdReadTemperaturUnit, CommandForm{true, false, true},
                      valuemaps::ph::temperatureUnit());
}

QCoro::Task<std::vector<RecordData>> PhMeterDriver::getRecordData(int numberOfChannels,
                                                                  std::shared_ptr<Record> record) {
    // The default rule sets no conversion, and `true` asks for the eject step, which runs before
    // the outcome is opened, so after a failed download too.
    return downloadFixedGroups(std::move(record), numberOfChannels, FixedGroupRule{}, true);
}

} // namespace hc
