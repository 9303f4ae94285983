/*
 * Keeps one process-wide device list in which adding drops values equal by operator==, while
 * removal matches by isSameDevice.
 */
#include "app/link/shared_device_set.h"

#include <algorithm>

namespace hc {

SharedDeviceSet& SharedDeviceSet::instance() {
    static SharedDeviceSet set;
    return set;
}

void SharedDeviceSet::setDevices(const std::vector<DeviceModel>& devices) {
    // Clearing comes before reading, so the argument must not be the vector that devices()
    // returns, or nothing would be added.
    m_devices.clear();
    for (const auto& device : devices) {
        if (!contains(device)) {
            m_devices.push_back(device);
        }
    }
}

void SharedDeviceSet::removeSameDevice(const DeviceModel& device) {
    std::erase_if(m_devices, [&](const DeviceModel& member) { return isSameDevice(member, device); });
}

bool SharedDeviceSet::contains(const DeviceModel& device) const {
    return std::find(m_devices.begin(), m_devices.end(), device) != m_devices.end();
}

} // namespace hc
