/*
 * Simulates a USB device in DfuSe bootloader mode, with its flash, DFU state machine and planned
 * faults held in memory. Requests enter through controlTransfer, which records and logs them,
 * answers descriptor reads, takes at most one fault rule and passes the rest to getStatus or
 * handleDfu. A download is only stored when it arrives; the status request after it carries it
 * out. Entry points such as open and controlTransfer take m_mutex, and the helpers they call rely
 * on that lock.
 */
#include "tests/support/simulated_dfu_bootloader.h"

#include <algorithm>
#include <cstdio>

namespace hc::test {
namespace {

// libusb's codes, written out so the simulator does not take them from the host's headers.
constexpr int kErrorNoDevice = -4;
constexpr int kErrorNotFound = -5;
constexpr int kErrorPipe = -9;

// Bit 7 is the direction, set for device to host. Bits 5 and 6 are the kind of request and the low
// bits the recipient, so 0x21 and 0xA1 are class requests to an interface, out and in.
constexpr std::uint8_t kTypeClassOut = 0x21;
constexpr std::uint8_t kTypeClassIn = 0xA1;
constexpr std::uint8_t kTypeStandardIn = 0x80;
constexpr std::uint8_t kGetDescriptor = 6;
constexpr std::uint8_t kDescriptorDevice = 1;
constexpr std::uint8_t kDescriptorConfiguration = 2;
constexpr std::uint8_t kDescriptorString = 3;
constexpr std::uint16_t kLanguageEnglishUs = 0x0409;

// DFU class requests.
constexpr std::uint8_t kDetach = 0;
constexpr std::uint8_t kDownload = 1;
constexpr std::uint8_t kUpload = 2;
constexpr std::uint8_t kGetStatus = 3;
constexpr std::uint8_t kClearStatus = 4;
constexpr std::uint8_t kGetState = 5;
constexpr std::uint8_t kAbort = 6;

// DfuSe commands on block 0.
constexpr std::uint8_t kCommandGet = 0x00;
constexpr std::uint8_t kCommandSetAddress = 0x21;
constexpr std::uint8_t kCommandErase = 0x41;

// Strings 1 to 3 hold the manufacturer, product and serial number, so the names of the alternate
// settings start here.
constexpr std::uint8_t kFirstAltString = 4;

// The direction counts as well as the number: request 1 is DNLOAD only when sent out, and with
// type 0xA1 it is logged as "request a1/01".
std::string requestName(std::uint8_t type, std::uint8_t request) {
    if (type == kTypeClassOut) {
        switch (request) {
        case kDetach:
            return "DETACH";
        case kDownload:
            return "DNLOAD";
        case kClearStatus:
            return "CLRSTATUS";
        case kAbort:
            return "ABORT";
        default:
            break;
        }
    } else if (type == kTypeClassIn) {
        switch (request) {
        case kUpload:
            return "UPLOAD";
        case kGetStatus:
            return "GETSTATUS";
        case kGetState:
            return "GETSTATE";
        default:
            break;
        }
    }
    char text[32];
    std::snprintf(text, sizeof text, "request %02x/%02x", type, request);
    return text;
}

// controlTransfer stalls whatever this rejects before it looks at the fault rules, so a rule for
// another request never fires.
bool isDfuRequest(std::uint8_t type, std::uint8_t request) {
    return (type == kTypeClassOut &&
            (request == kDetach || request == kDownload || request == kClearStatus || request == kAbort)) ||
           (type == kTypeClassIn && (request == kUpload || request == kGetStatus || request == kGetState));
}

// Keeps short commands readable in the transcript and data blocks brief: five command bytes appear
// as "[21 00 00 00 08]", a block of 2048 as "[2048 bytes]".
std::string bytesText(const Bytes& data) {
    if (data.size() > 8) {
        return "[" + std::to_string(data.size()) + " bytes]";
    }
    std::string text = "[";
    for (std::size_t i = 0; i < data.size(); ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%s%02x", i ? " " : "", data[i]);
        text += byte;
    }
    return text + "]";
}

// The caller must have checked that four bytes exist from this position. Bytes 00 40 00 08 give
// 0x08004000.
std::uint32_t littleEndian32(const Bytes& data, std::size_t at) {
    return static_cast<std::uint32_t>(data[at]) | static_cast<std::uint32_t>(data[at + 1]) << 8 |
           static_cast<std::uint32_t>(data[at + 2]) << 16 | static_cast<std::uint32_t>(data[at + 3]) << 24;
}

// Cuts the reply to the length the host asked for and returns the number of bytes delivered.
int copyInto(std::span<std::uint8_t> target, const Bytes& source) {
    const std::size_t count = std::min(target.size(), source.size());
    std::copy_n(source.begin(), count, target.begin());
    return static_cast<int>(count);
}

} // namespace

// Lays the sectors end to end from flashBase. Groups of 4 sectors of 16 KiB and 1 of 64 KiB give
// pages at offsets 0, 16384, 32768, 49152 and 65536.
SimulatedDfuBootloader::SimulatedDfuBootloader(DfuBootloaderSetup setup) : m_setup(std::move(setup)) {
    std::uint32_t address = m_setup.flashBase;
    for (const auto& [count, kib] : m_setup.sectors) {
        for (std::uint32_t i = 0; i < count; ++i) {
            m_pages.push_back({address, kib * 1024});
            address += kib * 1024;
        }
    }
    // The address now stands one past the last page, so the difference is the whole flash size,
    // 131072 bytes in that example.
    m_flash.assign(address - m_setup.flashBase, m_setup.initialFlashByte);
}

// Describes the sectors in the text form DfuSe hosts parse. With base 0x08000000 and groups of 4
// by 16 and 1 by 64, the part after the name is "/0x08000000/04*016Kg,01*064Kg".
std::string SimulatedDfuBootloader::flashLayoutString() const {
    std::string text = "@Internal Flash  /";
    char part[32];
    std::snprintf(part, sizeof part, "0x%08X/", m_setup.flashBase);
    text += part;
    for (std::size_t i = 0; i < m_setup.sectors.size(); ++i) {
        std::snprintf(part, sizeof part, "%s%02u*%03uKg", i ? "," : "", m_setup.sectors[i].first,
                      m_setup.sectors[i].second);
        text += part;
    }
    return text;
}

std::uint32_t SimulatedDfuBootloader::flashSize() const {
    return static_cast<std::uint32_t>(m_flash.size());
}

// The order must match the string indexes written by descriptors: the flash layout first if
// present, then the other names. Without a flash setting the other names begin at 4 instead of 5.
std::map<int, std::string> SimulatedDfuBootloader::strings() const {
    std::map<int, std::string> table = {
        {1, m_setup.manufacturer}, {2, m_setup.product}, {3, m_setup.serialNumber}};
    int index = kFirstAltString;
    if (m_setup.hasFlashAltSetting) {
        table[index++] = flashLayoutString();
    }
    for (const auto& name : m_setup.otherAltSettings) {
        table[index++] = name;
    }
    return table;
}

// Returns the device descriptor and the configuration descriptor back to back. handleStandard
// splits them at byte 18, so the device part must keep that length.
Bytes SimulatedDfuBootloader::descriptors() const {
    ByteWriter device;
    device.u8(18).u8(kDescriptorDevice).u16le(0x0200).u8(0).u8(0).u8(0).u8(64);
    device.u16le(m_setup.idVendor).u16le(m_setup.idProduct).u16le(m_setup.bcdDevice);
    device.u8(1).u8(2).u8(3).u8(1);

    const std::size_t altCount = (m_setup.hasFlashAltSetting ? 1 : 0) + m_setup.otherAltSettings.size();
    ByteWriter body;
    for (std::size_t alt = 0; alt < altCount; ++alt) {
        // The alternate settings all belong to interface 0 and have no endpoints, since DFU uses
        // control transfers alone. Class 0xFE, subclass 1 and protocol 2 mark an interface in DFU
        // mode.
        body.u8(9).u8(4).u8(0).u8(static_cast<std::uint8_t>(alt)).u8(0).u8(0xFE).u8(1).u8(2);
        body.u8(static_cast<std::uint8_t>(kFirstAltString + alt));
    }
    // The DFU functional descriptor follows the last alternate setting.
    body.u8(9).u8(0x21).u8(0x0B).u16le(255).u16le(m_setup.transferSize).u16le(0x011A);

    ByteWriter all;
    all.bytes(device.data());
    // The total length counts this 9-byte header too: two alternate settings give 9 + 18 + 9 = 36.
    all.u8(9).u8(kDescriptorConfiguration).u16le(static_cast<std::uint16_t>(9 + body.data().size()));
    all.u8(1).u8(m_setup.configurationValue).u8(0).u8(0xC0).u8(50);
    all.bytes(body.data());
    return all.take();
}

void SimulatedDfuBootloader::log(std::string line, bool dfu) {
    m_transcript.emplace_back(std::move(line), dfu);
}

int SimulatedDfuBootloader::open() {
    std::lock_guard lock(m_mutex);
    log("open");
    if (m_left || m_unplugged) {
        return kErrorNoDevice;
    }
    // Only a negative planned result counts as a failure; the initial or cleared value lets the
    // call go on.
    if (m_openResult < 0) {
        return m_openResult;
    }
    ++m_openHandles;
    return 0;
}

void SimulatedDfuBootloader::close() {
    std::lock_guard lock(m_mutex);
    log("close");
    // The claim lasts until the last handle is closed, and a surplus close leaves the count at
    // zero.
    if (m_openHandles > 0 && --m_openHandles == 0) {
        m_claimed = false;
    }
}

int SimulatedDfuBootloader::setConfiguration(int configuration) {
    std::lock_guard lock(m_mutex);
    log("set configuration " + std::to_string(configuration));
    if (m_left || m_unplugged) {
        return kErrorNoDevice;
    }
    if (m_setConfigurationResult < 0) {
        return m_setConfigurationResult;
    }
    return configuration == m_setup.configurationValue ? 0 : kErrorNotFound;
}

int SimulatedDfuBootloader::claimInterface(int number) {
    std::lock_guard lock(m_mutex);
    log("claim interface " + std::to_string(number));
    if (m_left || m_unplugged) {
        return kErrorNoDevice;
    }
    if (m_claimResult < 0) {
        return m_claimResult;
    }
    if (number != 0) {
        return kErrorNotFound;
    }
    m_claimed = true;
    return 0;
}

int SimulatedDfuBootloader::releaseInterface(int number) {
    std::lock_guard lock(m_mutex);
    log("release interface " + std::to_string(number));
    if (m_left || m_unplugged) {
        return kErrorNoDevice;
    }
    if (number != 0 || !m_claimed) {
        return kErrorNotFound;
    }
    m_claimed = false;
    return 0;
}

// Returns the number of bytes moved or a negative error code. The request is recorded and logged
// before any check, so the records also show requests made to a device that is gone.
int SimulatedDfuBootloader::controlTransfer(std::uint8_t requestType, std::uint8_t request,
                                            std::uint16_t value, std::uint16_t index,
                                            std::span<std::uint8_t> data, std::optional<unsigned> timeoutMs) {
    std::lock_guard lock(m_mutex);
    const bool in = (requestType & 0x80) != 0;
    UsbRequestRecord record{requestType, request,  value, index, static_cast<std::uint16_t>(data.size()),
                            {},          timeoutMs};
    // For an incoming transfer the buffer holds no reply yet, so only its length is recorded.
    if (!in) {
        record.data.assign(data.begin(), data.end());
    }
    m_requests.push_back(record);

    // The high byte of value is the descriptor type and the low byte its index: 0x0304 asks for
    // string 4. These reads pass by the fault rules and leave the DFU state alone.
    if (requestType == kTypeStandardIn && request == kGetDescriptor) {
        const int type = value >> 8;
        log(type == kDescriptorString ? "GET_DESCRIPTOR string " + std::to_string(value & 0xFF)
                                      : "GET_DESCRIPTOR type " + std::to_string(type));
        return m_left || m_unplugged ? kErrorNoDevice : handleStandard(request, value, data);
    }
    const bool classRequest = (requestType & 0x60) == 0x20;
    // Appended piece by piece: g++ 12 misreads `" " + std::to_string(...)` as an overlapping copy.
    std::string line = requestName(requestType, request);
    line.append(" ").append(std::to_string(value)).append(" ");
    line.append(in ? std::to_string(data.size()) : bytesText(record.data));
    if (index != 0) {
        line.append(" index=").append(std::to_string(index));
    }
    if (timeoutMs) {
        line.append(" ").append(std::to_string(*timeoutMs)).append("ms");
    }
    log(line, classRequest);

    if (m_left || m_unplugged) {
        return kErrorNoDevice;
    }
    if (!isDfuRequest(requestType, request) || index != 0) {
        return stall();
    }
    // The first three kinds of fault return before the request is handled, so a download hit by
    // one is not stored. The remaining kinds alter only a status reply; on another request they
    // are used up without effect.
    const auto fault = takeFault(request);
    if (fault && fault->fault == DfuFault::transferError) {
        return fault->value;
    }
    if (fault && fault->fault == DfuFault::unplugged) {
        m_unplugged = true;
        return kErrorNoDevice;
    }
    if (fault && fault->fault == DfuFault::stall) {
        return stall();
    }
    if (request == kGetStatus) {
        return getStatus(data, fault);
    }
    return handleDfu(request, data, value);
}

int SimulatedDfuBootloader::handleStandard(std::uint8_t, std::uint16_t value, std::span<std::uint8_t> data) {
    const int type = value >> 8;
    const int index = value & 0xFF;
    if (type == kDescriptorDevice || type == kDescriptorConfiguration) {
        const Bytes all = descriptors();
        return copyInto(data, type == kDescriptorDevice ? Bytes(all.begin(), all.begin() + 18)
                                                        : Bytes(all.begin() + 18, all.end()));
    }
    if (type != kDescriptorString) {
        // Returned directly and not through stall, so a missing descriptor does not put the DFU
        // state into dfuError.
        return kErrorPipe;
    }
    // String 0 lists the supported languages, here a single one, low byte first.
    if (index == 0) {
        return copyInto(data, {4, kDescriptorString, kLanguageEnglishUs & 0xFF, kLanguageEnglishUs >> 8});
    }
    const auto table = strings();
    const auto found = table.find(index);
    if (found == table.end()) {
        return kErrorPipe;
    }
    ByteWriter descriptor;
    // Two header bytes and two for each character, as USB strings are UTF-16: "ab" takes 6 bytes.
    descriptor.u8(static_cast<std::uint8_t>(2 + 2 * found->second.size())).u8(kDescriptorString);
    for (char c : found->second) {
        descriptor.u16le(static_cast<std::uint8_t>(c));
    }
    return copyInto(data, descriptor.data());
}

// Besides refusing the request this leaves the device in dfuError, so the host must clear the
// status before it can download again.
int SimulatedDfuBootloader::stall() {
    m_state = dfuError;
    m_status = errStalledPacket;
    return kErrorPipe;
}

// Picks the first rule that matches, in the order they were added. With skip 2 and times 1 a rule
// lets two matches pass and fires on the third. A rule that is still skipping does not stop a
// later one from firing on the same request.
std::optional<DfuFaultRule> SimulatedDfuBootloader::takeFault(std::uint8_t request) {
    for (auto& rule : m_faults) {
        // A rule with pendingBlock matches only from the download of that block up to the status
        // request that completes it.
        if (rule.request != request || rule.times <= 0 || (rule.inState && *rule.inState != m_state) ||
            (rule.pendingBlock && (m_state != dfuDownloadSync || m_pendingBlock != *rule.pendingBlock))) {
            continue;
        }
        if (rule.skip > 0) {
            --rule.skip;
            continue;
        }
        --rule.times;
        return rule;
    }
    return std::nullopt;
}

int SimulatedDfuBootloader::handleDfu(std::uint8_t request, std::span<std::uint8_t> data,
                                      std::uint16_t value) {
    switch (request) {
    case kDownload:
        // After a download with data the state is dfuDownloadSync, so a second one without a
        // status request between them stalls.
        if (m_state != dfuIdle && m_state != dfuDownloadIdle) {
            return stall();
        }
        if (data.empty()) {
            // A download of no bytes ends the download phase; only after one has taken place.
            if (m_state != dfuDownloadIdle) {
                return stall();
            }
            m_state = dfuManifestSync;
            return 0;
        }
        // An invalid command or address is not noticed here; it shows in the next status reply.
        m_pendingBlock = value;
        m_pendingData.assign(data.begin(), data.end());
        m_state = dfuDownloadSync;
        return static_cast<int>(data.size());
    case kClearStatus:
        // Outside dfuERROR a clear-status is itself an error (the reference bootloader does this).
        if (m_state == dfuError) {
            m_state = dfuIdle;
            m_status = statusOk;
        } else {
            m_state = dfuError;
            m_status = errUnknown;
        }
        return 0;
    // Aborting in dfuDownloadSync drops the stored block, because its completion depends on that
    // state. The address pointer is kept. While busy or in dfuError the abort stalls.
    case kAbort:
        if (m_state == dfuIdle || m_state == dfuDownloadSync || m_state == dfuDownloadIdle ||
            m_state == dfuManifestSync || m_state == dfuUploadIdle) {
            m_state = dfuIdle;
            return 0;
        }
        return stall();
    // Only reads the state, whereas a status request also moves it on.
    case kGetState:
        if (data.empty()) {
            return stall();
        }
        data[0] = static_cast<std::uint8_t>(m_state);
        return 1;
    default:
        return stall();
    }
}

// Moves the state machine one step and reports the outcome. In states without a case of their own
// the current state is repeated unchanged.
int SimulatedDfuBootloader::getStatus(std::span<std::uint8_t> data,
                                      const std::optional<DfuFaultRule>& fault) {
    int reported = m_state;
    const auto now = std::chrono::steady_clock::now();
    switch (m_state) {
    case dfuDownloadSync:
        if (const std::uint8_t status = completeDownload(); status != statusOk) {
            m_state = dfuError;
            m_status = status;
        } else {
            // With busyReports 2, this reply and the next say busy and the third says idle. With 0
            // the download is reported idle at once.
            m_state = m_setup.busyReports > 0 ? dfuDownloadBusy : dfuDownloadIdle;
            m_busyLeft = m_setup.busyReports - 1;
        }
        reported = m_state;
        break;
    case dfuDownloadBusy:
        // A poll before the announced wait is over is counted for the test but answered like any
        // other.
        if (now - m_busyReported < std::chrono::milliseconds(m_setup.pollTimeoutMs)) {
            ++m_earlyPolls;
        }
        if (m_busyLeft > 0) {
            --m_busyLeft;
        } else {
            m_state = dfuDownloadIdle;
        }
        reported = m_state;
        break;
    case dfuManifestSync:
        // Not manifestation tolerant: the bootloader reports dfuMANIFEST, starts the firmware and is gone.
        reported = dfuManifest;
        // Only the stored state and m_left change, so this last reply still reaches the host while
        // later requests get kErrorNoDevice. The start address is the one the pointer holds at
        // this moment.
        m_state = dfuManifestWaitReset;
        m_left = true;
        m_startAddress = m_pointer;
        break;
    default:
        break;
    }
    // The layout is status, three bytes of wait time, state and string index. The wait is low byte
    // first and filled only while busy: 300 ms gives 2C 01 00.
    Bytes reply = {m_status, 0, 0, 0, static_cast<std::uint8_t>(reported), 0};
    if (reported == dfuDownloadBusy) {
        m_busyReported = now;
        reply[1] = static_cast<std::uint8_t>(m_setup.pollTimeoutMs);
        reply[2] = static_cast<std::uint8_t>(m_setup.pollTimeoutMs >> 8);
        reply[3] = static_cast<std::uint8_t>(m_setup.pollTimeoutMs >> 16);
    }
    std::size_t length = reply.size();
    // These faults falsify the reply only; m_state has already taken its true step. A negative
    // length for shortStatus counts as 0.
    if (fault && fault->fault == DfuFault::wrongState) {
        reply[4] = static_cast<std::uint8_t>(fault->value);
    } else if (fault && fault->fault == DfuFault::statusString) {
        reply[5] = static_cast<std::uint8_t>(fault->value);
    } else if (fault && fault->fault == DfuFault::shortStatus) {
        length = std::min<std::size_t>(length, static_cast<std::size_t>(std::max(fault->value, 0)));
    }
    reply.resize(length);
    return copyInto(data, reply);
}

// The block number decides the meaning: 0 is a command, and 2 and above are data for the flash.
std::uint8_t SimulatedDfuBootloader::completeDownload() {
    if (m_pendingBlock == 0) {
        return runCommand(m_pendingData);
    }
    if (m_pendingBlock == 1) {
        // Block 1 carries nothing in DfuSe: the download is acknowledged and ignored.
        return statusOk;
    }
    return writeBlock(m_pendingBlock, m_pendingData);
}

std::uint8_t SimulatedDfuBootloader::runCommand(const Bytes& command) {
    if (command.size() == 1 && command[0] == kCommandGet) {
        return statusOk;
    }
    if (command.size() == 5 && command[0] == kCommandSetAddress) {
        // The address is taken unchecked; one outside the flash is refused later, by the erase or
        // write that uses it.
        m_pointer = littleEndian32(command, 1);
        return statusOk;
    }
    if (command.size() == 1 && command[0] == kCommandErase) {
        std::fill(m_flash.begin(), m_flash.end(), 0xFF);
        return statusOk;
    }
    if (command.size() == 5 && command[0] == kCommandErase) {
        const Page* page = pageAt(littleEndian32(command, 1));
        if (!page) {
            return errAddress;
        }
        // The whole page is erased from its start, even if the command named an address in its
        // middle.
        std::fill_n(m_flash.begin() + (page->address - m_setup.flashBase), page->size, 0xFF);
        return statusOk;
    }
    return errUnknown;
}

// Block 2 lands at the pointer and each later number one transferSize further on: pointer
// 0x08000000, size 2048 and block 4 give 0x08001000. Blocks 0 and 1 must not get here. The sum is
// made in 64 bits so that it cannot wrap past the 32-bit address range.
std::uint8_t SimulatedDfuBootloader::writeBlock(std::uint16_t block, const Bytes& data) {
    const std::uint64_t address =
        static_cast<std::uint64_t>(m_pointer) + static_cast<std::uint64_t>(block - 2) * m_setup.transferSize;
    const std::uint64_t end = static_cast<std::uint64_t>(m_setup.flashBase) + m_flash.size();
    if (address < m_setup.flashBase || address + data.size() > end) {
        return errAddress;
    }
    const auto offset = static_cast<std::size_t>(address - m_setup.flashBase);
    // Flash is programmed only where it was erased.
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (m_flash[offset + i] != 0xFF) {
            return errProg;
        }
    }
    // Reached only after every target byte was found erased, so a refused block changes nothing.
    std::copy(data.begin(), data.end(), m_flash.begin() + static_cast<std::ptrdiff_t>(offset));
    return statusOk;
}

const SimulatedDfuBootloader::Page* SimulatedDfuBootloader::pageAt(std::uint32_t address) const {
    for (const auto& page : m_pages) {
        // Comparing the distance from the page start avoids an overflow for a page that ends at
        // the top of the address range.
        if (address >= page.address && address - page.address < page.size) {
            return &page;
        }
    }
    return nullptr;
}

// Changes the state alone; the status code and any stored download stay as they were.
void SimulatedDfuBootloader::setState(int state) {
    std::lock_guard lock(m_mutex);
    m_state = state;
}

void SimulatedDfuBootloader::addFault(const DfuFaultRule& rule) {
    std::lock_guard lock(m_mutex);
    m_faults.push_back(rule);
}

// A negative code makes each later open fail until clearFaults, or a new call here with 0.
void SimulatedDfuBootloader::failOpen(int code) {
    std::lock_guard lock(m_mutex);
    m_openResult = code;
}

void SimulatedDfuBootloader::failSetConfiguration(int code) {
    std::lock_guard lock(m_mutex);
    m_setConfigurationResult = code;
}

void SimulatedDfuBootloader::failClaim(int code) {
    std::lock_guard lock(m_mutex);
    m_claimResult = code;
}

// Applies from the next completed download; a busy countdown already running keeps its length.
void SimulatedDfuBootloader::setBusyReports(int count) {
    std::lock_guard lock(m_mutex);
    m_setup.busyReports = count;
}

int SimulatedDfuBootloader::earlyPolls() const {
    std::lock_guard lock(m_mutex);
    return m_earlyPolls;
}

int SimulatedDfuBootloader::state() const {
    std::lock_guard lock(m_mutex);
    return m_state;
}

std::vector<UsbRequestRecord> SimulatedDfuBootloader::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<std::string> SimulatedDfuBootloader::transcript() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> lines;
    for (const auto& [line, dfu] : m_transcript) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> SimulatedDfuBootloader::dfuRequests() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> lines;
    for (const auto& [line, dfu] : m_transcript) {
        if (dfu) {
            lines.push_back(line);
        }
    }
    return lines;
}

// Forgets the records only: the state, the flash and the early poll count remain.
void SimulatedDfuBootloader::clearTranscript() {
    std::lock_guard lock(m_mutex);
    m_transcript.clear();
    m_requests.clear();
}

// Takes an absolute address, not an offset. The caller must keep the range within the flash.
Bytes SimulatedDfuBootloader::flash(std::uint32_t address, std::size_t length) const {
    std::lock_guard lock(m_mutex);
    const std::size_t offset = address - m_setup.flashBase;
    return Bytes(m_flash.begin() + static_cast<std::ptrdiff_t>(offset),
                 m_flash.begin() + static_cast<std::ptrdiff_t>(offset + length));
}

void SimulatedDfuBootloader::unplug() {
    std::lock_guard lock(m_mutex);
    m_unplugged = true;
}

// Does nothing unless the device was unplugged. Handles opened earlier no longer count, so the
// host must open and claim again. The fault rules stay, and a device that left to start its
// firmware does not come back.
void SimulatedDfuBootloader::plugIn() {
    std::lock_guard lock(m_mutex);
    if (m_unplugged) {
        // Powered again: the bootloader starts afresh; the flash keeps what was written.
        m_unplugged = false;
        m_state = dfuIdle;
        m_status = statusOk;
        m_openHandles = 0;
        m_claimed = false;
    }
}

bool SimulatedDfuBootloader::attached() const {
    std::lock_guard lock(m_mutex);
    return !m_left && !m_unplugged;
}

// Removes planned failures but not their results: a device already unplugged or in dfuError stays
// so.
void SimulatedDfuBootloader::clearFaults() {
    std::lock_guard lock(m_mutex);
    m_faults.clear();
    m_openResult = 0;
    m_setConfigurationResult = 0;
    m_claimResult = 0;
}

bool SimulatedDfuBootloader::hasLeft() const {
    std::lock_guard lock(m_mutex);
    return m_left;
}

// Empty until the device has left through the manifest step.
std::optional<std::uint32_t> SimulatedDfuBootloader::startAddress() const {
    std::lock_guard lock(m_mutex);
    return m_startAddress;
}

int SimulatedDfuBootloader::openHandles() const {
    std::lock_guard lock(m_mutex);
    return m_openHandles;
}

bool SimulatedDfuBootloader::interfaceClaimed() const {
    std::lock_guard lock(m_mutex);
    return m_claimed;
}

} // namespace hc::test
