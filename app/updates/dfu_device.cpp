/*
 * Flashes firmware over USB with DFU requests and the DfuSe commands. A search lists devices as
 * plain entries; preparing one finds it again by bus and address, claims it and stores the handle
 * that erase, write and leave then use, in that order. A download is followed by status reads,
 * which make the bootloader carry it out and tell when it has finished, so nothing else may be
 * sent in between. The last status also sets the pause before the next poll. After a successful
 * leave or a close those calls return false until another device is prepared.
 */
#include "app/updates/dfu_device.h"

#include <algorithm>
#include <thread>

#include "app/base/errors.h"
#include "app/base/log.h"

namespace hc {
namespace {

constexpr std::uint8_t kDfuInterfaceClass = 0xFE;
constexpr std::uint8_t kDfuInterfaceSubClass = 1;
constexpr std::uint8_t kDfuFunctionalDescriptorType = 0x21;
// The length with the version field at its end; functionalDescriptor accepts no shorter form.
constexpr std::size_t kDfuFunctionalDescriptorSize = 9;
// One status byte, three bytes of poll time-out, the state and a string index.
constexpr std::size_t kStatusSize = 6;
constexpr std::size_t kStringBufferSize = 256;
// A round is one status read and at most one request to bring the device back to idle.
constexpr int kEnsureIdleRounds = 4;
constexpr const char* kFlashLayoutName = "@Internal Flash";

std::string idsText(const UsbDeviceDescriptor& descriptor) {
    return hexText(descriptor.idVendor) + ":" + hexText(descriptor.idProduct);
}

// Does not return, so the code after a call may rely on a good result. UsbAccessDenied derives
// from AppException: a handler for it must stand before one for the base class, or the missing
// permission looks like any other failure.
[[noreturn]] void failSearch(const DfuLog& log, const std::string& what, const std::string& ids, int code) {
    const std::string message = what + ids + ". Error: " + libUsbErrorName(code);
    log.error(message);
    if (code == static_cast<int>(LibUsbError::access)) {
        log.error("No permission to open the USB device " + ids +
                  ": the user needs access to it (see README, USB access for firmware updates)");
        throw UsbAccessDenied(message);
    }
    throw AppException(message);
}

// Reads the fields from the start of the extra bytes, and gives nothing unless length and type
// match there. Words have their low byte first: 00 08 at bytes 5 and 6 is a transfer size of
// 0x0800, or 2048. The string index and the configuration value are not in these bytes;
// findDfuDevices fills them in.
std::optional<DfuFunctionalDescriptor> functionalDescriptor(const Bytes& extra) {
    if (extra.size() < kDfuFunctionalDescriptorSize || extra[0] != kDfuFunctionalDescriptorSize ||
        extra[1] != kDfuFunctionalDescriptorType) {
        return std::nullopt;
    }
    ByteReader reader(extra);
    DfuFunctionalDescriptor descriptor;
    descriptor.length = reader.u8();
    descriptor.descriptorType = reader.u8();
    descriptor.attributes = reader.u8();
    descriptor.wDetachTimeOut = reader.u16le();
    descriptor.wTransferSize = reader.u16le();
    descriptor.bcdDfuVersion = reader.u16le();
    return descriptor;
}

// Five bytes, the command and then the address with its lowest byte first: 0x08000000 goes out as
// 21 00 00 00 08.
Bytes addressCommand(std::uint32_t address) {
    ByteWriter command;
    command.u8(kDfuseSetAddressCommand).u32le(address);
    return command.take();
}

void report(const DfuProgress& progress, std::uint32_t address, std::uint32_t offset, std::uint32_t size) {
    // Callers may pass an empty function; calling one would throw std::bad_function_call in the
    // middle of a write.
    if (progress) {
        progress(address, offset, size);
    }
}

} // namespace

std::string toString(const DfuFunctionalDescriptor& d) {
    return "[length=" + std::to_string(d.length) + " descriptorType=" + std::to_string(d.descriptorType) +
           " attributes=" + std::to_string(d.attributes) +
           " wDetachTimeOut=" + std::to_string(d.wDetachTimeOut) +
           " wTransferSize=" + std::to_string(d.wTransferSize) +
           " bcdDfuVersion=" + std::to_string(d.bcdDfuVersion) +
           " iInterface=" + std::to_string(d.iInterface) +
           " configurationValue=" + std::to_string(d.configurationValue) + "]";
}

std::string toString(const DfuUsbDevice& device) {
    return "bus=" + device.bus + " addr=" + device.addr + " idProduct=" + hexText(device.idProduct) +
           " idVendor=" + hexText(device.idVendor) + " dfuDescriptor=" + toString(device.dfuDescriptor) +
           "\n";
}

DfuDevice::DfuDevice() : DfuDevice(makeLibUsbBackend()) {}

DfuLog applicationDfuLog() {
    return {[](const std::string& line) { logWarning(line); },
            [](const std::string& line) { logError(line); }};
}

DfuDevice::DfuDevice(std::shared_ptr<UsbBackend> backend, DfuLog log)
    : m_backend(std::move(backend)), m_log(std::move(log)),
      m_sleep([](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }) {
    // Negative results are libusb error codes. Throwing here means that no DfuDevice exists with a
    // backend that failed to start.
    const int result = m_backend->init();
    if (result < 0) {
        const std::string message = "Failed to initialise libusb. Error code: " + libUsbErrorName(result);
        m_log.error(message);
        throw AppException(message);
    }
}

// Walks the alternate settings of each device's first interface, as the claim and the requests
// later address interface 0. A device whose device descriptor cannot be read is skipped, while a
// failure after that ends the whole search with an exception. An entry is added for each DFU
// alternate setting that carries a functional descriptor, so one device can appear more than once.
std::vector<DfuUsbDevice> DfuDevice::findDfuDevices() {
    std::vector<DfuUsbDevice> found;
    std::vector<std::shared_ptr<UsbDevice>> devices;
    // A failed listing counts as no devices, without a log line or an exception.
    if (m_backend->deviceList(devices) < 0) {
        return found;
    }
    for (const auto& device : devices) {
        UsbDeviceDescriptor descriptor;
        if (device->deviceDescriptor(descriptor) < 0) {
            continue;
        }
        const std::string ids = idsText(descriptor);
        UsbConfigDescriptor config;
        if (const int result = device->activeConfigDescriptor(config); result < 0) {
            failSearch(m_log, "Failed to get active config descriptor for device: ", ids, result);
        }
        const int bus = device->busNumber();
        if (bus < 0) {
            failSearch(m_log, "Failed to get bus number for device: ", ids, bus);
        }
        const int address = device->deviceAddress();
        if (address < 0) {
            failSearch(m_log, "Failed to get device address for device: ", ids, address);
        }
        if (config.interfaces.empty()) {
            continue;
        }
        int flashStringIndex = -1;
        for (const auto& alt : config.interfaces.front()) {
            if (alt.bInterfaceClass != kDfuInterfaceClass ||
                alt.bInterfaceSubClass != kDfuInterfaceSubClass) {
                continue;
            }
            const std::string name = deviceString(*device, ids, alt.iInterface);
            // The first match wins and is kept for the later alternate settings: if the first one
            // names the flash and the third carries the functional descriptor, the entry still
            // points to the first one's layout string.
            if (name.find(kFlashLayoutName) != std::string::npos && flashStringIndex == -1) {
                flashStringIndex = alt.iInterface;
            }
            if (auto dfu = functionalDescriptor(alt.extra)) {
                dfu->iInterface = flashStringIndex;
                dfu->configurationValue = config.bConfigurationValue;
                // Bus and address are stored in the form hexText gives, because
                // findDeviceByBusAndAddress compares these texts; both places must format them
                // alike.
                found.push_back({hexText(static_cast<std::uint64_t>(bus)),
                                 hexText(static_cast<std::uint64_t>(address)), descriptor.idProduct,
                                 descriptor.idVendor, *dfu});
            }
        }
    }
    return found;
}

std::string DfuDevice::deviceString(UsbDevice& device, const std::string& ids, int index) {
    std::unique_ptr<UsbDeviceHandle> handle;
    // An open that reports success but yields no handle has no error code of its own, so it is
    // reported as `other`.
    if (const int result = device.open(handle); result < 0 || !handle) {
        failSearch(m_log, "Failed to open device: ", ids,
                   result < 0 ? result : static_cast<int>(LibUsbError::other));
    }
    return usbStringDescriptor(*handle, index);
}

// Lists the devices afresh, so an entry matches only while its device keeps the bus and address of
// the search. A device that has reconnected under another address gives null and needs a new
// search.
std::shared_ptr<UsbDevice> DfuDevice::findDeviceByBusAndAddress(const std::string& bus,
                                                                const std::string& addr) {
    m_deviceList.clear();
    if (m_backend->deviceList(m_deviceList) < 0) {
        m_deviceList.clear();
        return nullptr;
    }
    for (const auto& device : m_deviceList) {
        const int deviceBus = device->busNumber();
        const int deviceAddress = device->deviceAddress();
        if (deviceBus >= 0 && deviceAddress >= 0 && hexText(static_cast<std::uint64_t>(deviceBus)) == bus &&
            hexText(static_cast<std::uint64_t>(deviceAddress)) == addr) {
            return device;
        }
    }
    return nullptr;
}

// The buffer starts zeroed and zero bytes are dropped, so the text needs no length from the call.
// A failed read throws, also out of dfuGetStatus, which fetches the device's error text here.
std::string DfuDevice::usbStringDescriptor(UsbDeviceHandle& handle, int index) {
    Bytes buffer(kStringBufferSize, 0);
    const int result = handle.stringDescriptorAscii(static_cast<std::uint8_t>(index), buffer);
    if (result < 0) {
        const std::string message = "Failed to get string descriptor. Error code: " + libUsbErrorName(result);
        m_log.error(message);
        throw AppException(message);
    }
    std::string text;
    for (std::uint8_t byte : buffer) {
        if (byte != 0) {
            text.push_back(static_cast<char>(byte));
        }
    }
    return text;
}

// Checks the entry, finds the device, opens it, claims it and makes it idle, each step needing the
// one before. Apart from a refused permission, a failed look-up, open or claim is a plain false,
// but a failed status transfer in the last step throws.
bool DfuDevice::dfuPrepare(const DfuUsbDevice& entry) {
    if (entry.dfuDescriptor.wTransferSize == 0) {
        // Blocks of no bytes would never finish an element.
        m_log.error("Refusing DFU device " + toString(entry) + " with a transfer size of 0");
        return false;
    }
    auto device = findDeviceByBusAndAddress(entry.bus, entry.addr);
    if (!device) {
        return false;
    }
    std::unique_ptr<UsbDeviceHandle> handle;
    if (const int opened = device->open(handle); opened < 0 || !handle) {
        if (opened == static_cast<int>(LibUsbError::access)) {
            const std::string ids = hexText(entry.idVendor) + ":" + hexText(entry.idProduct);
            const std::string message =
                "Failed to open device: " + ids + ". Error: " + libUsbErrorName(opened);
            m_log.error(message);
            m_log.error("No permission to open the USB device " + ids +
                        ": the user needs access to it (see README, USB access for firmware updates)");
            throw UsbAccessDenied(message);
        }
        return false;
    }
    // The configuration comes first: libusb refuses to change it while an interface is claimed.
    if (handle->setConfiguration(entry.dfuDescriptor.configurationValue) < 0 ||
        handle->claimInterface(0) < 0) {
        return false; // the handle closes as it goes
    }
    // dfuEnsureIdle talks through m_handle, so the members are set before it and taken back when
    // it returns false.
    m_selected = entry;
    m_handle = std::move(handle);
    if (!dfuEnsureIdle()) {
        m_handle->releaseInterface(0);
        m_handle.reset();
        m_selected.reset();
        return false;
    }
    return true;
}

// Gives the number of bytes sent or a negative libusb code. Callers that send data also compare
// the count with its length, as a short transfer is not negative.
int DfuDevice::transferOut(std::uint16_t value, Bytes data, unsigned timeoutMs) {
    return m_handle->controlTransfer(kDfuRequestTypeOut, kDfuDownload, value, 0, data, timeoutMs);
}

int DfuDevice::transferWithoutData(std::uint8_t request) {
    return m_handle->controlTransfer(kDfuRequestTypeOut, request, 0, 0, {}, kDfuTimeoutMs);
}

// Besides returning the state it stores the pause for dfuWaitWhileBusy. The request is also what
// makes a DfuSe bootloader start the command it has just received, so an extra call is not a mere
// query. A failed transfer throws; a missing handle or a short reply gives -1.
int DfuDevice::dfuGetStatus(unsigned timeoutMs) {
    if (!m_handle) {
        return -1;
    }
    Bytes status(kStatusSize, 0);
    const int result = m_handle->controlTransfer(kDfuRequestTypeIn, kDfuGetStatus, 0, 0, status, timeoutMs);
    if (result < 0) {
        const std::string message = "Failed to get DFU status. Error code: " + libUsbErrorName(result);
        m_log.error(message);
        throw AppException(message);
    }
    if (static_cast<std::size_t>(result) < kStatusSize) {
        return -1;
    }
    ByteReader reader(status);
    // Skips the status byte; the state alone decides how callers go on.
    reader.seek(1);
    // Three bytes, lowest first: 10 27 00 gives 0x2710, a pause of 10000 ms. A short reply has
    // returned before this point and leaves the former pause in place.
    m_pollTimeoutMs = reader.u8();
    m_pollTimeoutMs |= static_cast<unsigned>(reader.u8()) << 8;
    m_pollTimeoutMs |= static_cast<unsigned>(reader.u8()) << 16;
    const int state = reader.u8();
    const int stringIndex = reader.u8();
    if (stringIndex != 0) {
        m_log.error("Device returned error: " + std::to_string(stringIndex) + " | " +
                    usbStringDescriptor(*m_handle, stringIndex));
    }
    return state;
}

// Reads the status once, without a retry. The -1 of a short reply equals none of the named states
// and so counts as a mismatch.
bool DfuDevice::dfuExpectState(int state, unsigned timeoutMs) {
    if (!m_handle) {
        return false;
    }
    return dfuGetStatus(timeoutMs) == state;
}

bool DfuDevice::dfuAbort() {
    if (!m_handle) {
        return false;
    }
    return transferWithoutData(kDfuAbort) >= 0;
}

// Reads the state and reacts to it, round by round, because a device may still be in an error or a
// half-finished transfer from an earlier run. Works on the stored handle, so dfuPrepare has to set
// that first.
bool DfuDevice::dfuEnsureIdle() {
    if (!m_handle) {
        return false;
    }
    for (int round = 0; round < kEnsureIdleRounds; ++round) {
        const int state = dfuGetStatus();
        if (state == kDfuStateIdle) {
            return true;
        }
        if (state == kDfuStateDownloadIdle || state == kDfuStateUploadIdle) {
            // An abort takes the device from these two states directly to dfuIDLE, so its success
            // counts as idle without another status read.
            return dfuAbort();
        }
        // Clearing the status moves a device from dfuERROR to dfuIDLE; the status read of the next
        // round confirms it.
        if (transferWithoutData(kDfuClearStatus) < 0) {
            return false;
        }
    }
    // The device never reported dfuIDLE.
    return false;
}

// Moves the bootloader's address pointer, where the next data block will land. A failed transfer
// throws, whereas a short one or an unexpected state returns false, so callers have to handle
// both.
bool DfuDevice::dfuSetAddress(std::uint32_t address) {
    if (!m_handle) {
        return false;
    }
    const Bytes command = addressCommand(address);
    const int result = transferOut(kDfuseCommandBlock, command, kDfuTimeoutMs);
    if (result < 0) {
        const std::string message = "Failed to set address. Error code: " + libUsbErrorName(result);
        m_log.error(message);
        throw AppException(message);
    }
    if (static_cast<std::size_t>(result) != command.size()) {
        return false;
    }
    return dfuDownloadCompleted(kDfuTimeoutMs);
}

// The first read has to report busy, since it is the one that starts the work; a device that
// answers with any other state fails here. Each status transfer gets the full time-out, and so
// does the wait as a whole.
bool DfuDevice::dfuDownloadCompleted(unsigned timeoutMs) {
    return dfuExpectState(kDfuStateDownloadBusy, timeoutMs) && dfuWaitWhileBusy(timeoutMs);
}

bool DfuDevice::dfuWaitWhileBusy(unsigned timeoutMs) {
    if (!m_handle) {
        return false;
    }
    // DFU 1.1: a device may stay busy for several polls and names the pause before the next one. The
    // first poll after the busy report is always made; the time-out is time on the clock, not a sum of
    // pauses, so a bootloader that asks for no pause cannot stretch it.
    const auto limit = std::chrono::milliseconds(timeoutMs);
    const auto start = m_clock();
    for (;;) {
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(m_clock() - start);
        // The pause is cut to the time that remains. With a limit of 4000 ms and a requested 100
        // ms, it is 100 ms at the start but 50 ms once 3950 ms have passed, and never below 0.
        const auto pause = std::min(std::chrono::milliseconds(m_pollTimeoutMs),
                                    std::max(limit - waited, std::chrono::milliseconds(0)));
        if (pause.count() > 0) {
            m_sleep(pause);
        }
        // This read also renews m_pollTimeoutMs, so the next round pauses for as long as the
        // device asks now.
        const int state = dfuGetStatus(timeoutMs);
        if (state != kDfuStateDownloadBusy) {
            return state == kDfuStateDownloadIdle;
        }
        // Checked only after a poll, so a device that finishes during the last pause still counts
        // as done.
        if (m_clock() - start >= limit) {
            m_log.error("The DFU device was still busy after " + std::to_string(timeoutMs) + " ms");
            return false;
        }
    }
}

// Same command as dfuSetAddress, but a failed transfer is logged and returned as false, so
// dfuLeave can pass it on as its own result. True takes all five bytes sent, a busy report and
// then dfuDNLOAD-IDLE.
bool DfuDevice::dfuSetJumpAddress() {
    if (!m_handle) {
        return false;
    }
    const Bytes command = addressCommand(kDfuJumpAddress);
    const int result = transferOut(kDfuJumpAddressBlock, command, kDfuTimeoutMs);
    if (result < 0) {
        m_log.error("Failed to set jump address. Error code: " + libUsbErrorName(result));
        return false;
    }
    const bool busy = dfuExpectState(kDfuStateDownloadBusy);
    const bool idle = busy ? dfuWaitWhileBusy(kDfuTimeoutMs) : dfuExpectState(kDfuStateDownloadIdle);
    return static_cast<std::size_t>(result) == command.size() && busy && idle;
}

// The erase command without an address wipes the whole flash in DfuSe; with an address it would
// erase a single page. From here on the device holds no firmware until a write has succeeded.
bool DfuDevice::dfuMassErase() {
    if (!m_handle) {
        return false;
    }
    // The command is a single byte, so any count but 1 means that it was not accepted.
    if (transferOut(kDfuseCommandBlock, {kDfuseEraseCommand}, kDfuEraseTimeoutMs) != 1) {
        return false;
    }
    // Erasing goes on after the transfer has ended, so this wait has a longer limit than the
    // transfer itself.
    return dfuDownloadCompleted(kDfuEraseStatusTimeoutMs);
}

// Parses the layout out of the interface string that the search remembered. Needs a prepared
// device and gives an empty list without one; a failed string read throws.
std::vector<MemorySegment> DfuDevice::readMemoryLayout() {
    if (!m_handle || !m_selected) {
        return {};
    }
    return parseDfuseMemoryLayout(usbStringDescriptor(*m_handle, m_selected->dfuDescriptor.iInterface));
}

// Writes the elements in the given order and stops at the first failure, leaving the earlier ones
// in flash. Progress for an element starts at 0 and reaches its full size only after the last
// block was confirmed. The flash has to be erased before, as nothing here does it.
bool DfuDevice::dfuWriteElements(const std::vector<DfuseElement>& elements, const DfuProgress& progress) {
    if (!m_handle) {
        return false;
    }
    readMemoryLayout();
    for (const auto& element : elements) {
        report(progress, element.addr, 0, element.size);
        if (!dfuWriteChunks(element, progress)) {
            return false;
        }
        report(progress, element.addr, element.size, element.size);
    }
    return true;
}

// Sends the element in blocks of the device's transfer size, each with its own address command.
// With 2048 bytes per block, an element of 5000 bytes goes out as 2048, 2048 and 904 bytes at
// offsets 0, 2048 and 4096.
bool DfuDevice::dfuWriteChunks(const DfuseElement& element, const DfuProgress& progress) {
    // A transfer size of 0 would leave the offset where it is and the loop without an end.
    if (!m_handle || !m_selected || m_selected->dfuDescriptor.wTransferSize == 0) {
        return false;
    }
    const std::size_t blockSize = m_selected->dfuDescriptor.wTransferSize;
    ByteReader data(element.data);
    std::uint32_t offset = 0;
    while (offset < element.size) {
        // DfuSe places block 2 exactly at the address pointer and later block numbers further on.
        // As each block is sent with number 2, the pointer has to be set anew every time, or the
        // blocks would overwrite one another's place.
        if (!dfuSetAddress(element.addr + offset)) {
            return false;
        }
        const std::size_t count = std::min<std::size_t>(element.size - offset, blockSize);
        const Bytes block = data.bytes(count);
        if (transferOut(kDfuseDataBlock, block, kDfuTimeoutMs) < static_cast<int>(count)) {
            return false;
        }
        // Reports the offset at which this block starts, before the device has confirmed it, so
        // progress does not run ahead of the flash.
        report(progress, element.addr, offset, element.size);
        if (!dfuDownloadCompleted(kDfuBlockStatusTimeoutMs)) {
            return false;
        }
        offset += static_cast<std::uint32_t>(count);
    }
    return true;
}

// Sets the start address, sends an empty download and reads the status once, which makes the
// bootloader leave. Success closes the device; after a false the handle is still held and the
// caller has to call dfuClose.
bool DfuDevice::dfuLeave() {
    if (!m_handle || !dfuSetJumpAddress()) {
        return false;
    }
    // A download without data ends the DFU session. It must follow the address command, since the
    // device starts from the pointer's current position.
    if (const int result = transferOut(kDfuseCommandBlock, {}, kDfuTimeoutMs); result < 0) {
        m_log.error("Failed to send DFU_DNLOAD command. Error code: " + libUsbErrorName(result));
        return false;
    }
    int state = -1;
    try {
        state = dfuGetStatus(kDfuLeaveStatusTimeoutMs);
    } catch (const std::exception& error) {
        // The instrument may already be restarting.
        m_log.warning(
            "Failed to check DFU state after exit command. This may indicate that the device did not "
            "respond as expected. DFU state after exit command: " +
            describe(error));
        // A device that restarts drops off the bus and cannot answer, so a failed status read
        // counts as success here, unlike elsewhere.
        dfuClose();
        return true;
    }
    // A device that does answer has to report dfuMANIFEST; any other state means that it did not
    // accept the leave.
    if (state != kDfuStateManifest) {
        return false;
    }
    dfuClose();
    return true;
}

// Releases the interface while the handle is still open, then drops the handle, the selection and
// the device list. May be called again or without a prepared device, as it then finds nothing to
// release; the result is always true.
bool DfuDevice::dfuClose() {
    if (m_handle) {
        m_handle->releaseInterface(0);
        m_handle.reset();
    }
    m_selected.reset();
    m_deviceList.clear();
    return true;
}

} // namespace hc
