#pragma once
// What the DFU host needs of a USB library, in libusb's terms: the attached devices with their
// descriptors, bus and address, and an open handle for configuration, interface claims, control
// transfers and string descriptors. Results are libusb's: a count, or a negative libusb error code.
// The real implementation is libusb-1.0 (libusb_backend.h); tests put a simulated bootloader behind it.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/base/byte_io.h"

namespace hc {

// libusb's result codes, with libusb's values.
enum class LibUsbError : int {
    success = 0,
    io = -1,
    invalidParam = -2,
    access = -3,
    noDevice = -4,
    notFound = -5,
    busy = -6,
    timeout = -7,
    overflow = -8,
    pipe = -9,
    interrupted = -10,
    noMem = -11,
    notSupported = -12,
    other = -99,
};

// The libusb name of a result code ("LIBUSB_ERROR_PIPE"); a code libusb does not define is
// LIBUSB_ERROR_OTHER.
std::string libUsbErrorName(int code);

struct UsbDeviceDescriptor {
    std::uint16_t idVendor = 0;
    std::uint16_t idProduct = 0;
    std::uint16_t bcdDevice = 0;
    std::uint8_t bNumConfigurations = 0;
};

// One alternate setting of an interface; `extra` holds the class-specific descriptors that follow it.
struct UsbAltSetting {
    std::uint8_t bInterfaceNumber = 0;
    std::uint8_t bAlternateSetting = 0;
    std::uint8_t bInterfaceClass = 0;
    std::uint8_t bInterfaceSubClass = 0;
    std::uint8_t bInterfaceProtocol = 0;
    std::uint8_t iInterface = 0;
    Bytes extra;
};

struct UsbConfigDescriptor {
    std::uint8_t bConfigurationValue = 0;
    // Each interface's alternate settings.
    std::vector<std::vector<UsbAltSetting>> interfaces;
};

// An open device; destroying it closes it.
class UsbDeviceHandle {
public:
    virtual ~UsbDeviceHandle() = default;
    virtual int setConfiguration(int configuration) = 0;
    virtual int claimInterface(int number) = 0;
    virtual int releaseInterface(int number) = 0;
    // The bytes transferred in either direction, or an error. `data` is sent for host-to-device
    // requests and filled for device-to-host ones; its size is wLength.
    virtual int controlTransfer(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                                std::uint16_t index, std::span<std::uint8_t> data, unsigned timeoutMs) = 0;
    // libusb_get_string_descriptor_ascii: the string in the first language, as ASCII, into the buffer.
    virtual int stringDescriptorAscii(std::uint8_t index, std::span<std::uint8_t> buffer) = 0;
};

// An attached device, kept for as long as a reference to it lives.
class UsbDevice {
public:
    virtual ~UsbDevice() = default;
    virtual int deviceDescriptor(UsbDeviceDescriptor& descriptor) = 0;
    virtual int activeConfigDescriptor(UsbConfigDescriptor& descriptor) = 0;
    // The bus number or device address, or an error.
    virtual int busNumber() = 0;
    virtual int deviceAddress() = 0;
    virtual int open(std::unique_ptr<UsbDeviceHandle>& handle) = 0;
};

class UsbBackend {
public:
    virtual ~UsbBackend() = default;
    virtual int init() = 0;
    // The attached devices; returns their count or an error.
    virtual int deviceList(std::vector<std::shared_ptr<UsbDevice>>& devices) = 0;
};

// libusb-1.0 as linked into the program.
std::shared_ptr<UsbBackend> makeLibUsbBackend();

} // namespace hc
