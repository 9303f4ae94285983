#pragma once
// The USB backend with simulated DfuSe bootloaders attached: descriptors are parsed from the bytes each
// bootloader reports and string descriptors are read with the same two requests libusb makes, so the
// bootloader's transcript shows what a real device would receive. Failures of the library itself
// (initialisation, the device list, a device's configuration, bus or address) can be set. Bootloaders may
// be attached while another thread lists the devices (an instrument that jumps to its bootloader).
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "app/updates/usb_backend.h"
#include "tests/support/simulated_dfu_bootloader.h"

namespace hc::test {

class SimulatedUsbBackend : public UsbBackend {
public:
    std::shared_ptr<SimulatedDfuBootloader> attach(DfuBootloaderSetup setup = {});
    void detachAll();

    int init() override;
    int deviceList(std::vector<std::shared_ptr<UsbDevice>>& devices) override;

    int initResult = 0;
    int deviceListResult = 0;
    // Per bootloader (by position): a failing active configuration, bus number or address.
    std::map<std::size_t, int> configResult;
    std::map<std::size_t, int> busResult;
    std::map<std::size_t, int> addressResult;
    int initCalls = 0;
    // How many device lists were taken.
    int deviceListCalls() const;

private:
    mutable std::mutex m_mutex;
    int m_deviceListCalls = 0;
    std::vector<std::shared_ptr<SimulatedDfuBootloader>> m_bootloaders;
};

} // namespace hc::test
