#pragma once
// The USB DFU host for bootloaders that speak DfuSe (address-pointer and erase commands, the flash layout
// in the interface string). All calls block; one instance serves one flash at a time on the thread that
// created it. Failures of the device search, of status reads, of the address-pointer command and of
// string reads are AppExceptions (a refused open for lack of permission a UsbAccessDenied); short transfers,
// unexpected states and failed erase, block or leave transfers are false results.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/updates/dfuse_file.h"
#include "app/updates/usb_backend.h"

namespace hc {

// The system refused to open a USB device for lack of permission (LIBUSB_ERROR_ACCESS): no retry helps,
// the user needs access to the device first.
class UsbAccessDenied : public AppException {
public:
    using AppException::AppException;
};

// DFU 1.1 states.
inline constexpr int kDfuStateIdle = 2;
inline constexpr int kDfuStateDownloadBusy = 4;
inline constexpr int kDfuStateDownloadIdle = 5;
inline constexpr int kDfuStateManifest = 7;
inline constexpr int kDfuStateUploadIdle = 9;

// DFU class requests on interface 0.
inline constexpr std::uint8_t kDfuRequestTypeOut = 0x21;
inline constexpr std::uint8_t kDfuRequestTypeIn = 0xA1;
inline constexpr std::uint8_t kDfuDownload = 1;
inline constexpr std::uint8_t kDfuGetStatus = 3;
inline constexpr std::uint8_t kDfuClearStatus = 4;
inline constexpr std::uint8_t kDfuAbort = 6;

// DfuSe: block 0 carries commands, blocks from 2 carry data at the address pointer.
inline constexpr std::uint16_t kDfuseCommandBlock = 0;
inline constexpr std::uint16_t kDfuseDataBlock = 2;
inline constexpr std::uint8_t kDfuseSetAddressCommand = 0x21;
inline constexpr std::uint8_t kDfuseEraseCommand = 0x41;
// Where the instrument starts after leaving DFU mode. The address-pointer command before leaving goes
// as a command block like every other: a DfuSe bootloader ignores a download with block number 1, so
// the pointer would stay at the last block written and the instrument would start from there.
inline constexpr std::uint32_t kDfuJumpAddress = 0x08000000;
inline constexpr std::uint16_t kDfuJumpAddressBlock = kDfuseCommandBlock;

// Time-outs in milliseconds.
inline constexpr unsigned kDfuTimeoutMs = 4000;
inline constexpr unsigned kDfuEraseTimeoutMs = 20000;
inline constexpr unsigned kDfuEraseStatusTimeoutMs = 40000;
inline constexpr unsigned kDfuBlockStatusTimeoutMs = 10000;
inline constexpr unsigned kDfuLeaveStatusTimeoutMs = 10000;

// The DFU functional descriptor of a DFU interface, with the string index of its "@Internal Flash"
// alternate setting (-1 when none was seen) and the active configuration's value.
struct DfuFunctionalDescriptor {
    std::uint8_t length = 9;
    std::uint8_t descriptorType = 0x21;
    std::uint8_t attributes = 0;
    std::uint16_t wDetachTimeOut = 0;
    std::uint16_t wTransferSize = 0;
    std::uint16_t bcdDfuVersion = 0;
    int iInterface = -1;
    std::uint8_t configurationValue = 0;

    bool operator==(const DfuFunctionalDescriptor&) const = default;
};
std::string toString(const DfuFunctionalDescriptor& descriptor);

// A DFU-capable device as found; bus and address are lower-case hexadecimal texts.
struct DfuUsbDevice {
    std::string bus;
    std::string addr;
    std::uint16_t idProduct = 0;
    std::uint16_t idVendor = 0;
    DfuFunctionalDescriptor dfuDescriptor;

    bool operator==(const DfuUsbDevice&) const = default;
};
std::string toString(const DfuUsbDevice& device);

// Progress of a write: (element start address, byte offset within the element, element size).
using DfuProgress = std::function<void(std::uint32_t address, std::uint32_t offset, std::uint32_t size)>;
// The pause a busy bootloader asks for before it is polled again, and the clock that measures how long
// it has been busy.
using DfuSleep = std::function<void(std::chrono::milliseconds)>;
using DfuClock = std::function<std::chrono::steady_clock::time_point()>;
// Where a DFU host's lines go: the application log, or (on the flash worker's thread) the console.
struct DfuLog {
    std::function<void(const std::string&)> warning;
    std::function<void(const std::string&)> error;
};
DfuLog applicationDfuLog();

class DfuDevice {
public:
    // libusb-1.0; an AppException when the library cannot be initialised.
    DfuDevice();
    explicit DfuDevice(std::shared_ptr<UsbBackend> backend, DfuLog log = applicationDfuLog());
    DfuDevice(const DfuDevice&) = delete;
    DfuDevice& operator=(const DfuDevice&) = delete;

    std::vector<DfuUsbDevice> findDfuDevices();
    // Opens the device at the entry's bus and address, configures it, claims interface 0 and brings it to
    // dfuIDLE; true when all of that succeeded. A UsbAccessDenied when the system refuses the open.
    bool dfuPrepare(const DfuUsbDevice& device);
    std::vector<MemorySegment> readMemoryLayout();
    bool dfuMassErase();
    bool dfuWriteElements(const std::vector<DfuseElement>& elements, const DfuProgress& progress);
    bool dfuLeave();
    bool dfuClose();

    // The state a DFU_GETSTATUS reports, or -1 for a short reply.
    int dfuGetStatus(unsigned timeoutMs = kDfuTimeoutMs);
    bool dfuExpectState(int state, unsigned timeoutMs = kDfuTimeoutMs);
    // After a download reported dfuDNBUSY: polls again, each time after the pause the last status asked
    // for, until dfuDNLOAD-IDLE. False for another state, or when `timeoutMs` has passed on the clock
    // first (however many polls that took).
    bool dfuWaitWhileBusy(unsigned timeoutMs);
    bool dfuSetAddress(std::uint32_t address);
    bool dfuSetJumpAddress();
    bool dfuAbort();
    bool dfuEnsureIdle();
    bool dfuWriteChunks(const DfuseElement& element, const DfuProgress& progress);
    std::string usbStringDescriptor(UsbDeviceHandle& handle, int index);

    const std::optional<DfuUsbDevice>& selectedDevice() const { return m_selected; }
    bool isOpen() const { return m_handle != nullptr; }
    // The poll time-out (bwPollTimeout) of the last full status reply.
    unsigned pollTimeoutMs() const { return m_pollTimeoutMs; }
    // Tests see the pauses instead of waiting them.
    void setSleep(DfuSleep sleep) { m_sleep = std::move(sleep); }
    void setClock(DfuClock clock) { m_clock = std::move(clock); }

private:
    std::shared_ptr<UsbDevice> findDeviceByBusAndAddress(const std::string& bus, const std::string& addr);
    // A string descriptor of a listed device, read through a handle of its own.
    std::string deviceString(UsbDevice& device, const std::string& ids, int index);
    int transferOut(std::uint16_t value, Bytes data, unsigned timeoutMs);
    int transferWithoutData(std::uint8_t request);

    // The download's two status reads: dfuDNBUSY, then (after any further busy polls) dfuDNLOAD-IDLE.
    bool dfuDownloadCompleted(unsigned timeoutMs);

    std::shared_ptr<UsbBackend> m_backend;
    DfuLog m_log;
    DfuSleep m_sleep;
    DfuClock m_clock = [] { return std::chrono::steady_clock::now(); };
    unsigned m_pollTimeoutMs = 0;
    std::vector<std::shared_ptr<UsbDevice>> m_deviceList;
    std::optional<DfuUsbDevice> m_selected;
    std::unique_ptr<UsbDeviceHandle> m_handle;
};

} // namespace hc
