// UsbBackend on libusb-1.0. Each backend owns a libusb context, and every device and handle keeps that
// context alive, so nothing outlives the library state it refers to.
#include <libusb.h>

#include "app/updates/usb_backend.h"

namespace hc {
namespace {

// The methods below return libusb's codes as plain ints, so the enum must keep the same numbers; a
// mismatch stops the build instead of misnaming an error at run time.
static_assert(static_cast<int>(LibUsbError::io) == LIBUSB_ERROR_IO);
static_assert(static_cast<int>(LibUsbError::invalidParam) == LIBUSB_ERROR_INVALID_PARAM);
static_assert(static_cast<int>(LibUsbError::access) == LIBUSB_ERROR_ACCESS);
static_assert(static_cast<int>(LibUsbError::noDevice) == LIBUSB_ERROR_NO_DEVICE);
static_assert(static_cast<int>(LibUsbError::notFound) == LIBUSB_ERROR_NOT_FOUND);
static_assert(static_cast<int>(LibUsbError::busy) == LIBUSB_ERROR_BUSY);
static_assert(static_cast<int>(LibUsbError::timeout) == LIBUSB_ERROR_TIMEOUT);
static_assert(static_cast<int>(LibUsbError::overflow) == LIBUSB_ERROR_OVERFLOW);
static_assert(static_cast<int>(LibUsbError::pipe) == LIBUSB_ERROR_PIPE);
static_assert(static_cast<int>(LibUsbError::interrupted) == LIBUSB_ERROR_INTERRUPTED);
static_assert(static_cast<int>(LibUsbError::noMem) == LIBUSB_ERROR_NO_MEM);
static_assert(static_cast<int>(LibUsbError::notSupported) == LIBUSB_ERROR_NOT_SUPPORTED);
static_assert(static_cast<int>(LibUsbError::other) == LIBUSB_ERROR_OTHER);

using Context = std::shared_ptr<libusb_context>;

// Sole owner of one open libusb handle. The destructor's body closes it before the members go, so
// the context reference is still held during libusb_close().
class LibUsbHandle : public UsbDeviceHandle {
public:
    LibUsbHandle(Context context, libusb_device_handle* handle)
        : m_context(std::move(context)), m_handle(handle) {}
    ~LibUsbHandle() override { libusb_close(m_handle); }

    int setConfiguration(int configuration) override {
        return libusb_set_configuration(m_handle, configuration);
    }
    int claimInterface(int number) override { return libusb_claim_interface(m_handle, number); }
    int releaseInterface(int number) override { return libusb_release_interface(m_handle, number); }
    // Gives the number of bytes transferred or a negative libusb code. The length travels in 16
    // bits, so data may hold at most 65535 bytes; a span of 65536 would be passed as 0.
    int controlTransfer(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                        std::uint16_t index, std::span<std::uint8_t> data, unsigned timeoutMs) override {
        return libusb_control_transfer(m_handle, requestType, request, value, index, data.data(),
                                       static_cast<std::uint16_t>(data.size()), timeoutMs);
    }
    int stringDescriptorAscii(std::uint8_t index, std::span<std::uint8_t> buffer) override {
        return libusb_get_string_descriptor_ascii(m_handle, index, buffer.data(),
                                                  static_cast<int>(buffer.size()));
    }

private:
    Context m_context;
    libusb_device_handle* m_handle;
};

// Keeps its own libusb reference to the device, so it stays valid after deviceList() has freed the
// list it came from.
class LibUsbDevice : public UsbDevice {
public:
    LibUsbDevice(Context context, libusb_device* device) : m_context(std::move(context)), m_device(device) {
        libusb_ref_device(m_device);
    }
    ~LibUsbDevice() override { libusb_unref_device(m_device); }

    int deviceDescriptor(UsbDeviceDescriptor& descriptor) override {
        libusb_device_descriptor raw{};
        const int result = libusb_get_device_descriptor(m_device, &raw);
        // On failure the caller's descriptor stays as it was; only the returned code tells.
        if (result == LIBUSB_SUCCESS) {
            descriptor = {raw.idVendor, raw.idProduct, raw.bcdDevice, raw.bNumConfigurations};
        }
        return result;
    }

    // Copies libusb's nested configuration into vectors, interfaces outside and their alternate
    // settings inside, so the result does not depend on memory that libusb frees below. On an
    // error the descriptor is left untouched.
    int activeConfigDescriptor(UsbConfigDescriptor& descriptor) override {
        libusb_config_descriptor* raw = nullptr;
        const int result = libusb_get_active_config_descriptor(m_device, &raw);
        if (result != LIBUSB_SUCCESS) {
            return result;
        }
        descriptor = {};
        descriptor.bConfigurationValue = raw->bConfigurationValue;
        for (int i = 0; i < raw->bNumInterfaces; ++i) {
            const libusb_interface& interface = raw->interface[i];
            std::vector<UsbAltSetting> settings;
            for (int a = 0; a < interface.num_altsetting; ++a) {
                const libusb_interface_descriptor& alt = interface.altsetting[a];
                UsbAltSetting setting{alt.bInterfaceNumber,
                                      alt.bAlternateSetting,
                                      alt.bInterfaceClass,
                                      alt.bInterfaceSubClass,
                                      alt.bInterfaceProtocol,
                                      alt.iInterface,
                                      {}};
                // The extra bytes are descriptors libusb does not parse itself, such as
                // class-specific ones. The pointer may be null when there are none, and
                // setting.extra then stays empty.
                if (alt.extra && alt.extra_length > 0) {
                    setting.extra.assign(alt.extra, alt.extra + alt.extra_length);
                }
                settings.push_back(std::move(setting));
            }
            descriptor.interfaces.push_back(std::move(settings));
        }
        // Only now may the raw configuration go: the loops above read its arrays and extra bytes
        // in place.
        libusb_free_config_descriptor(raw);
        return LIBUSB_SUCCESS;
    }

    int busNumber() override { return libusb_get_bus_number(m_device); }
    int deviceAddress() override { return libusb_get_device_address(m_device); }

    // Sets the handle only on success. The new handle gets its own share of the context, so it may
    // outlive this device object and the backend.
    int open(std::unique_ptr<UsbDeviceHandle>& handle) override {
        libusb_device_handle* raw = nullptr;
        const int result = libusb_open(m_device, &raw);
        if (result == LIBUSB_SUCCESS) {
            handle = std::make_unique<LibUsbHandle>(m_context, raw);
        }
        return result;
    }

private:
    Context m_context;
    libusb_device* m_device;
};

class LibUsbBackend : public UsbBackend {
public:
    // Has to succeed before deviceList() can work. The shared pointer's deleter is libusb_exit,
    // which therefore runs when the last backend, device or handle sharing the context is gone.
    int init() override {
        libusb_context* context = nullptr;
        const int result = libusb_init(&context);
        if (result == LIBUSB_SUCCESS) {
            m_context = Context(context, libusb_exit);
        }
        return result;
    }

    // Returns the number of devices, or a negative code with the caller's vector unchanged.
    // Without a context it refuses, because libusb would take a null one to mean its default
    // context.
    int deviceList(std::vector<std::shared_ptr<UsbDevice>>& devices) override {
        if (!m_context) {
            return LIBUSB_ERROR_OTHER;
        }
        libusb_device** list = nullptr;
        const ssize_t count = libusb_get_device_list(m_context.get(), &list);
        if (count < 0) {
            return static_cast<int>(count);
        }
        devices.clear();
        for (ssize_t i = 0; i < count; ++i) {
            devices.push_back(std::make_shared<LibUsbDevice>(m_context, list[i]));
        }
        // The 1 drops the list's reference to each device. A device listed here goes from one
        // reference to two in the LibUsbDevice constructor and back to one now, so the wrapper
        // alone keeps it.
        libusb_free_device_list(list, 1);
        return static_cast<int>(count);
    }

private:
    Context m_context;
};

} // namespace

// The backend comes without a context; its user has to call init() first.
std::shared_ptr<UsbBackend> makeLibUsbBackend() {
    return std::make_shared<LibUsbBackend>();
}

} // namespace hc
