/*
 * Wraps simulated bootloaders in the device and handle interfaces a USB backend offers. Listing
 * the devices creates a fresh device object for each bootloader on the bus, and a successful open
 * of one creates a handle that forwards its calls to the same bootloader. Devices and handles
 * share ownership of the bootloader, so those already given out keep working after the backend
 * drops its own list. The backend's mutex guards that list and the count of listings.
 */
#include "tests/support/simulated_usb_backend.h"

#include "app/base/errors.h"

namespace hc::test {
namespace {

constexpr int kErrorIo = -1;
constexpr int kErrorInvalidParam = -2;
constexpr int kDescriptorInterface = 4;

class SimulatedHandle : public UsbDeviceHandle {
public:
    explicit SimulatedHandle(std::shared_ptr<SimulatedDfuBootloader> bootloader)
        : m_bootloader(std::move(bootloader)) {}
    // A handle is created only after the bootloader's open() returned 0, so this close pairs with
    // one successful open.
    ~SimulatedHandle() override { m_bootloader->close(); }

    int setConfiguration(int configuration) override { return m_bootloader->setConfiguration(configuration); }
    int claimInterface(int number) override { return m_bootloader->claimInterface(number); }
    int releaseInterface(int number) override { return m_bootloader->releaseInterface(number); }
    int controlTransfer(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                        std::uint16_t index, std::span<std::uint8_t> data, unsigned timeoutMs) override {
        return m_bootloader->controlTransfer(requestType, request, value, index, data, timeoutMs);
    }

    // As libusb does it: the first language, then the string in it, each UTF-16 unit beyond ASCII as '?'.
    int stringDescriptorAscii(std::uint8_t index, std::span<std::uint8_t> buffer) override {
        if (index == 0 || buffer.empty()) {
            return kErrorInvalidParam;
        }
        // 255 is the most a descriptor's one-byte length can state; the same buffer serves both
        // requests.
        Bytes descriptor(255, 0);
        // Request 6 is GET_DESCRIPTOR, with the descriptor type in the value's high byte and the
        // string index in its low byte. Index 0 asks for the language table.
        int result = m_bootloader->controlTransfer(0x80, 6, 0x0300, 0, descriptor, 1000);
        if (result < 0) {
            return result;
        }
        // Length, type and one language take four bytes; with fewer, no language was received.
        if (result < 4) {
            return kErrorIo;
        }
        // The low byte comes first: 09 04 gives language 0x0409.
        const std::uint16_t language = static_cast<std::uint16_t>(descriptor[2] | descriptor[3] << 8);
        result = m_bootloader->controlTransfer(0x80, 6, static_cast<std::uint16_t>(0x0300 | index), language,
                                               descriptor, 1000);
        if (result < 0) {
            return result;
        }
        // The first byte is the length the descriptor claims. A claim beyond what arrived is
        // refused, since the loop below would otherwise read bytes left over from the language
        // reply.
        if (descriptor[1] != 3 || descriptor[0] > result) {
            return kErrorIo;
        }
        std::size_t out = 0;
        // Characters start after length and type: a descriptor length of 10 gives four, at 2, 4, 6
        // and 8. One place in the buffer stays free for the closing zero, so a longer string is
        // cut without an error.
        for (std::size_t at = 2; at + 1 < descriptor[0] && out + 1 < buffer.size(); at += 2) {
            const bool ascii = !(descriptor[at] & 0x80) && descriptor[at + 1] == 0;
            buffer[out++] = ascii ? descriptor[at] : '?';
        }
        buffer[out] = 0;
        // The count leaves out the closing zero.
        return static_cast<int>(out);
    }

private:
    std::shared_ptr<SimulatedDfuBootloader> m_bootloader;
};

class SimulatedDevice : public UsbDevice {
public:
    SimulatedDevice(std::shared_ptr<SimulatedDfuBootloader> bootloader, int configResult, int busResult,
                    int addressResult)
        : m_bootloader(std::move(bootloader)), m_configResult(configResult), m_busResult(busResult),
          m_addressResult(addressResult) {}

    int deviceDescriptor(UsbDeviceDescriptor& descriptor) override {
        const Bytes all = m_bootloader->descriptors();
        ByteReader reader(all);
        // Vendor, product and device release are at offsets 8, 10 and 12 of the 18-byte device
        // descriptor; the configuration count is its last byte.
        reader.seek(8);
        descriptor.idVendor = reader.u16le();
        descriptor.idProduct = reader.u16le();
        descriptor.bcdDevice = reader.u16le();
        reader.seek(17);
        descriptor.bNumConfigurations = reader.u8();
        return 0;
    }

    // The configuration's descriptors in order: each interface descriptor opens an alternate setting and
    // whatever follows it up to the next one is that setting's extra bytes.
    int activeConfigDescriptor(UsbConfigDescriptor& descriptor) override {
        if (m_configResult < 0) {
            return m_configResult;
        }
        const Bytes all = m_bootloader->descriptors();
        ByteReader reader(all);
        // The configuration descriptor follows the 18 bytes of the device descriptor; its own
        // header is 9 bytes.
        reader.seek(18);
        const auto header = reader.view(9);
        descriptor = {};
        descriptor.bConfigurationValue = header[5];
        while (reader.remaining() > 0) {
            const std::size_t length = reader.u8At(reader.position());
            // A descriptor needs at least its length and type bytes, and a length of 0 would keep
            // the loop from advancing.
            if (length < 2) {
                return kErrorIo;
            }
            const auto part = reader.view(length);
            if (part[1] == kDescriptorInterface) {
                UsbAltSetting alt{part[2], part[3], part[5], part[6], part[7], part[8], {}};
                // Interfaces are stored at their own number, so a first interface numbered 2 makes
                // three entries, two of them empty. The new last entry gets its setting at once,
                // which back().back() below relies on.
                if (descriptor.interfaces.size() <= alt.bInterfaceNumber) {
                    descriptor.interfaces.resize(alt.bInterfaceNumber + 1u);
                }
                descriptor.interfaces[alt.bInterfaceNumber].push_back(alt);
            } else if (!descriptor.interfaces.empty()) {
                auto& extra = descriptor.interfaces.back().back().extra;
                extra.insert(extra.end(), part.begin(), part.end());
            }
        }
        return 0;
    }

    int busNumber() override { return m_busResult < 0 ? m_busResult : m_bootloader->setup().busNumber; }
    int deviceAddress() override {
        return m_addressResult < 0 ? m_addressResult : m_bootloader->setup().deviceAddress;
    }

    // On failure the caller's handle is left as it was.
    int open(std::unique_ptr<UsbDeviceHandle>& handle) override {
        const int result = m_bootloader->open();
        if (result == 0) {
            handle = std::make_unique<SimulatedHandle>(m_bootloader);
        }
        return result;
    }

private:
    std::shared_ptr<SimulatedDfuBootloader> m_bootloader;
    int m_configResult;
    int m_busResult;
    int m_addressResult;
};

// An entry that is not set reads as 0, which counts as no failure because only negative values
// replace the real result.
int valueOr(const std::map<std::size_t, int>& results, std::size_t key) {
    const auto found = results.find(key);
    return found == results.end() ? 0 : found->second;
}

} // namespace

std::shared_ptr<SimulatedDfuBootloader> SimulatedUsbBackend::attach(DfuBootloaderSetup setup) {
    std::lock_guard lock(m_mutex);
    // The position in this list is the key the per-bootloader results are looked up by.
    m_bootloaders.push_back(std::make_shared<SimulatedDfuBootloader>(std::move(setup)));
    return m_bootloaders.back();
}

int SimulatedUsbBackend::init() {
    ++initCalls;
    return initResult;
}

void SimulatedUsbBackend::detachAll() {
    std::lock_guard lock(m_mutex);
    m_bootloaders.clear();
}

int SimulatedUsbBackend::deviceListCalls() const {
    std::lock_guard lock(m_mutex);
    return m_deviceListCalls;
}

int SimulatedUsbBackend::deviceList(std::vector<std::shared_ptr<UsbDevice>>& devices) {
    std::lock_guard lock(m_mutex);
    ++m_deviceListCalls;
    // A failing listing is still counted, and leaves the caller's vector untouched.
    if (deviceListResult < 0) {
        return deviceListResult;
    }
    devices.clear();
    for (std::size_t i = 0; i < m_bootloaders.size(); ++i) {
        // A bootloader that started the firmware, or was unplugged, is no DFU device on the bus.
        if (!m_bootloaders[i]->attached()) {
            continue;
        }
        // The index counts skipped bootloaders too: with the first one unplugged, the second still
        // takes the results set under 1.
        devices.push_back(std::make_shared<SimulatedDevice>(
            m_bootloaders[i], valueOr(configResult, i), valueOr(busResult, i), valueOr(addressResult, i)));
    }
    return static_cast<int>(devices.size());
}

} // namespace hc::test
