#pragma once
// The USB backend with simulated DfuSe bootloaders attached: descriptors are parsed from the bytes each
// bootloader reports and string descriptors are read with the same two requests libusb makes, so the
// bootloader's transcript shows what a real device would receive. Failures of the library itself
// (initialisation, the device list, a device's configuration, bus or address) can be set.
#include <map>
#include <memory>
#include <vector>

#include "app/updates/usb_backend.h"
#include "tests/support/simulated_dfu_bootloader.h"

namespace hc::test {

class SimulatedUsbBackend : public UsbBackend {
public:
    std::shared_ptr<SimulatedDfuBootloader> attach(DfuBootloaderSetup setup = {});
    void detachAll() { m_bootloaders.clear(); }

    int init() override;
    int deviceList(std::vector<std::shared_ptr<UsbDevice>>& devices) override;

    int initResult = 0;
    int deviceListResult = 0;
    // Per bootloader (by position): a failing active configuration, bus number or address.
    std::map<std::size_t, int> configResult;
    std::map<std::size_t, int> busResult;
    std::map<std::size_t, int> addressResult;
    int initCalls = 0;

private:
    std::vector<std::shared_ptr<SimulatedDfuBootloader>> m_bootloaders;
};

} // namespace hc::test
