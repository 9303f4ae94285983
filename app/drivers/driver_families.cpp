/*
 * Keeps one table row per instrument model and answers lookups from it. A name becomes a Device,
 * the Device finds its row, and the row's function pointer builds the driver. The table and the
 * channel setups it points to are created on the first lookup and live until the program ends, so
 * callers may keep the returned reference. A device without a row throws, while an unmatched name
 * gives null.
 */
#include "app/drivers/driver_families.h"

#include <vector>

#include "app/base/errors.h"
#include "app/drivers/cable_tester_driver.h"
#include "app/drivers/channel_counts.h"
#include "app/drivers/data_logger_driver.h"
#include "app/drivers/family_command_tables.h"
#include "app/drivers/flow_meter_driver.h"
#include "app/drivers/force_gauge_driver.h"
#include "app/drivers/moisture_meter_driver.h"
#include "app/drivers/nubo_driver.h"
#include "app/drivers/oil_tester_driver.h"
#include "app/drivers/ph_meter_driver.h"
#include "app/drivers/radiation_meter_driver.h"
#include "app/drivers/thermometer_drivers.h"
#include "app/drivers/vibration_meter_driver.h"

namespace hc {
namespace {

// Gives all driver classes the one function type the table stores. The choice is made at compile
// time: a class that cannot be built from a string is default-constructed and the port name is
// ignored. The branch not taken is discarded, so its constructor call need not compile.
template <class D> std::shared_ptr<DeviceDriver> make(const std::string& portName) {
    if constexpr (std::is_constructible_v<D, std::string>) {
        return std::make_shared<D>(portName);
    } else {
        return std::make_shared<D>();
    }
}

// Wraps a constant as a function, to fit the same pointer type as the counts worked out from the
// model name: fixed<3> gives 3 for any name.
template <int N> int fixed(std::string_view) {
    return N;
}

const std::vector<DeviceFamily>& families() {
    // These must be static, because the rows keep their addresses after this function returns.
    static const ThermometerChannelSetup thermometer;
    static const DataLoggerChannelSetup dataLogger;
    static const FlowMeterChannelSetup flowMeter;
    static const VibrationMeterChannelSetup vibrationMeter;
    static const ForceGaugeChannelSetup forceGauge;
    static const NuboChannelSetup nubo;
    static const PhMeterChannelSetup phMeter;
    static const RadiationMeterChannelSetup radiationMeter;
    static const MoistureMeterChannelSetup moistureMeter;
    static const OilTesterChannelSetup oilTester;
    // Fetched on each call but used only by the first, which fills the rows.
    const CommandTable* shared = &SharedCommandTable::instance();
    using D = Device;
    // Row order does not matter as long as each device appears once, since the lookup takes the
    // first match. Rows with the same driver can still differ in channel setup. A null command
    // table is what makes isSerial() false.
    static const std::vector<DeviceFamily> rows = {
        // device, driver, command table, probe log word, channel count, channel setup
        {D::norvellMoro8, make<DataLoggerDriver>, &dataLoggerCommandTable(), "moro", dataLoggerChannelCount,
         &dataLogger},
        {D::norvellMoro6, make<DataLoggerDriver>, &dataLoggerCommandTable(), "moro", dataLoggerChannelCount,
         &dataLogger},
        {D::norvellMoro, make<DataLoggerDriver>, &dataLoggerCommandTable(), "moro", dataLoggerChannelCount,
         nullptr},
        {D::norvellRiva, make<FlowMeterDriver>, shared, "norvellRiva", flowMeterChannelCount, nullptr},
        {D::norvellRiva5Plus, make<FlowMeterDriver>, shared, "norvellRiva", flowMeterChannelCount,
         &flowMeter},
        {D::norvellRiva5, make<FlowMeterDriver>, shared, "norvellRiva", flowMeterChannelCount, &flowMeter},
        {D::norvellKado2, make<FourChannelThermometerDriver>, shared, "norvellKado2",
         fixed<FourChannelThermometerDriver::fixedChannelCount>, &thermometer},
        {D::norvellKado9, make<TwelveChannelThermometerDriver>, shared, "norvellKado9",
         fixed<TwelveChannelThermometerDriver::fixedChannelCount>, &thermometer},
        {D::norvellSeno7X, make<VibrationMeterDriver>, &vibrationMeterCommandTable(), "norvellSeno7X",
         fixed<4>, &vibrationMeter},
        {D::haldenCalder, make<ForceGaugeDriver>, &forceGaugeCommandTable(), "norvellBrioQ", fixed<1>,
         &forceGauge},
        {D::norvellBrioQ, make<ForceGaugeDriver>, &forceGaugeCommandTable(), "norvellBrioQ", fixed<1>,
         &forceGauge},
        {D::norvellNubo, make<NuboDriver>, shared, "norvellNubo", fixed<0>, &nubo},
        {D::norvellQuil4, make<PhMeterDriver>, shared, "norvellQuil4", fixed<PhMeterDriver::kChannelCount>,
         &phMeter},
        {D::norvellZeta3, make<RadiationMeterDriver>, shared, "norvellZeta3", fixed<3>, &radiationMeter},
        {D::norvellElva2, make<MoistureMeterDriver>, &moistureMeterCommandTable(), "norvellElva2",
         fixed<MoistureMeterDriver::kChannelCount>, &moistureMeter},
        {D::norvellYuna1, make<CableTesterDriver>, &cableTesterCommandTable(), "yuna1",
         fixed<CableTesterDriver::fixedChannelCount>, nullptr},
        {D::norvellPavo1, make<OilTesterDriver>, nullptr, "", fixed<OilTesterDriver::channelCount>,
         &oilTester},
    };
    return rows;
}

} // namespace

const DeviceFamily& deviceFamily(Device device) {
    for (const DeviceFamily& family : families()) {
        if (family.device == device) {
            return family;
        }
    }
    // A Device added without a row shows up here as an exception, not as a null driver.
    throw ArgumentError("No family for " + textForm(device));
}

std::shared_ptr<DeviceDriver> createDriver(Device device, const std::string& portName) {
    return deviceFamily(device).createDriver(portName);
}

// Null means only that no model matched the name. A matched device without a row throws from
// deviceFamily instead.
std::shared_ptr<DeviceDriver> createDriver(const std::string& portName, const std::string& modelName) {
    const auto device = deviceFromName(modelName);
    if (!device) {
        return nullptr;
    }
    return createDriver(*device, portName);
}

} // namespace hc
