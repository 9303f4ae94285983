#pragma once
// Simulated bootloaders as USB devices of a umockdev testbed, for the real libusb: each gets a sysfs entry
// with its descriptors and a device node whose usbdevfs requests (configuration, interface claims, control
// URBs and their reaping) an ioctl handler answers from the bootloader. Opening and closing the node reach
// the bootloader only as the requests between them. Works only in a process started under umockdev's
// preload library.
#include <memory>
#include <vector>

#include "tests/support/simulated_dfu_bootloader.h"

namespace hc::test {

class UsbdevfsBench {
public:
    // A bench in this process, or none where umockdev cannot run (no preload, no testbed).
    static std::unique_ptr<UsbdevfsBench> create();
    ~UsbdevfsBench();
    UsbdevfsBench(const UsbdevfsBench&) = delete;
    UsbdevfsBench& operator=(const UsbdevfsBench&) = delete;

    // Adds the bootloader at its bus and address; false when umockdev refused the device.
    bool add(const std::shared_ptr<SimulatedDfuBootloader>& bootloader);

private:
    struct Private;
    explicit UsbdevfsBench(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};

} // namespace hc::test
