#pragma once
// The instruments the user connected: an insertion-ordered set with value equality. Only the device
// manager writes it; the records and firmware screens read it as the list of connected instruments.
#include <vector>

#include "app/protocol/device_model.h"

namespace hc {

class SharedDeviceSet {
public:
    // The application's set, created on first use.
    static SharedDeviceSet& instance();

    // Empties the set, then adds the records in order; equal records collapse to the first.
    void setDevices(const std::vector<DeviceModel>& devices);
    // Removes every member that is the same instrument (`isSameDevice`) as the record.
    void removeSameDevice(const DeviceModel& device);

    const std::vector<DeviceModel>& devices() const { return m_devices; }
    bool contains(const DeviceModel& device) const;
    bool empty() const { return m_devices.empty(); }
    std::size_t size() const { return m_devices.size(); }

private:
    std::vector<DeviceModel> m_devices;
};

} // namespace hc
