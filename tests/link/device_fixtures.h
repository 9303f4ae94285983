// The instruments the device manager's tests list, and readable failure messages for them.
#pragma once

#include <ostream>
#include <string>

#include "app/protocol/device_model.h"

namespace hc {

inline void PrintTo(const DeviceModel& device, std::ostream* out) {
    *out << textForm(device);
}

namespace test_devices {

inline DeviceModel serial(const std::string& port, const std::string& name, const std::string& sn,
                          bool available = true) {
    return SerialDeviceModel(port, name, "1.2.3", sn, "protocol", false, 2, available);
}
inline DeviceModel stored(const std::string& name, const std::string& sn) {
    return DeviceModel(name, "1.0.0", sn, "protocol", false, 2, false);
}

inline const DeviceModel kadoA = serial("ttyUSB0", "Norvell-Kado 2", "A1");
inline const DeviceModel rivaB = serial("ttyUSB1", "Norvell-Riva 5", "B2");
inline const DeviceModel moroC = serial("ttyUSB2", "Norvell-Moro 8", "C3");
inline const DeviceModel kadoAStored = stored("Norvell-Kado 2", "A1");
// The same instrument as kadoA, on another port.
inline const DeviceModel kadoAOtherPort = serial("ttyUSB7", "Norvell-Kado 2", "A1");

} // namespace test_devices
} // namespace hc
