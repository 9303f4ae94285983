/*
 * Chooses the driver class for a device with a switch and builds it for the given port. The
 * overload that takes a model name first turns the name into a Device and then calls the other
 * one. Both report failure with a null pointer, so callers check the result before using it.
 */
#include "app/drivers/driver_factory.h"

#include "app/drivers/cable_tester_driver.h"
#include "app/drivers/data_logger_driver.h"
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

std::shared_ptr<DeviceDriver> createDriver(Device device, const std::string& portName) {
    // Models that share a class differ in nothing here: the driver receives the port name, not the
    // Device. There is no default label, which lets compilers warn about an enumerator without a
    // case.
    switch (device) {
    case Device::norvellMoro8:
    case Device::norvellMoro6:
    case Device::norvellMoro:
        return std::make_shared<DataLoggerDriver>(portName);
    case Device::norvellRiva:
    case Device::norvellRiva5Plus:
    case Device::norvellRiva5:
        return std::make_shared<FlowMeterDriver>(portName);
    case Device::norvellKado2:
        return std::make_shared<FourChannelThermometerDriver>(portName);
    case Device::norvellKado9:
        return std::make_shared<TwelveChannelThermometerDriver>(portName);
    case Device::norvellSeno7X:
        return std::make_shared<VibrationMeterDriver>(portName);
    case Device::haldenCalder:
    case Device::norvellBrioQ:
        return std::make_shared<ForceGaugeDriver>(portName);
    case Device::norvellNubo:
        return std::make_shared<NuboDriver>(portName);
    case Device::norvellQuil4:
        return std::make_shared<PhMeterDriver>(portName);
    case Device::norvellZeta3:
        return std::make_shared<RadiationMeterDriver>(portName);
    case Device::norvellElva2:
        return std::make_shared<MoistureMeterDriver>(portName);
    case Device::norvellYuna1:
        return std::make_shared<CableTesterDriver>(portName);
    case Device::norvellPavo1:
        return std::make_shared<OilTesterDriver>();
    }
    // Reached only when the value matches no case.
    return nullptr;
}

std::shared_ptr<DeviceDriver> createDriver(const std::string& portName, const std::string& modelName) {
    // An unknown name ends here with null, before any driver is built.
    const auto device = deviceFromName(modelName);
    if (!device) {
        return nullptr;
    }
    return createDriver(*device, portName);
}

} // namespace hc
