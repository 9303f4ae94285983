#pragma once
// A DfuSe bootloader as the USB host sees it: its descriptors and strings (the flash layout in the
// interface string), the DFU 1.1 state machine with DfuSe commands on block 0 and data from block 2,
// flash pages that must be erased before they are written, fault injection and a transcript of every
// request. Its rules are written from the DFU and DfuSe descriptions, not from the host code, so a
// wrong request shows as a refused one. The simulated USB backend and the usbdevfs handler under
// umockdev both drive it; it may be driven from another thread than the one that reads its results.
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/base/byte_io.h"

namespace hc::test {

// DFU 1.1 states.
enum DfuSimState : int {
    appIdle = 0,
    appDetach = 1,
    dfuIdle = 2,
    dfuDownloadSync = 3,
    dfuDownloadBusy = 4,
    dfuDownloadIdle = 5,
    dfuManifestSync = 6,
    dfuManifest = 7,
    dfuManifestWaitReset = 8,
    dfuUploadIdle = 9,
    dfuError = 10,
};

// DFU 1.1 status codes the bootloader reports.
enum DfuSimStatus : std::uint8_t {
    statusOk = 0x00,
    errWrite = 0x03,
    errErase = 0x04,
    errProg = 0x06,
    errAddress = 0x08,
    errUnknown = 0x0E,
    errStalledPacket = 0x0F,
};

enum class DfuFault {
    shortStatus,   // the status reply carries `value` bytes only
    wrongState,    // the status reply reports state `value`
    transferError, // the request fails with libusb error `value`; nothing happens on the device
    stall,         // the request is stalled and the bootloader enters dfuERROR
    statusString,  // the status reply names string `value` as its iString
    unplugged,     // the device is gone from this request on (LIBUSB_ERROR_NO_DEVICE) until plugged in
};

// A fault for requests with this bRequest. `skip` matching requests pass first, then `times` get the
// fault. A rule may be narrowed to requests arriving in one state, or (for DFU_GETSTATUS) to the status
// that completes a download with a given block number.
struct DfuFaultRule {
    DfuFault fault = DfuFault::transferError;
    std::uint8_t request = 3;
    int value = 0;
    int skip = 0;
    int times = 1;
    std::optional<int> inState;
    std::optional<std::uint16_t> pendingBlock;
};

struct DfuBootloaderSetup {
    std::uint16_t idVendor = 0x0483;
    std::uint16_t idProduct = 0xDF11;
    std::uint16_t bcdDevice = 0x2200;
    std::uint8_t configurationValue = 1;
    std::uint16_t transferSize = 2048;
    std::uint8_t busNumber = 1;
    std::uint8_t deviceAddress = 5;
    std::uint32_t flashBase = 0x08000000;
    // Runs of equal pages: (page count, page size in KiB).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sectors = {{4, 16}, {1, 64}, {7, 128}};
    // Whether the first alternate setting is the internal flash; the others follow it.
    bool hasFlashAltSetting = true;
    std::vector<std::string> otherAltSettings = {"@Option Bytes  /0x1FFFC000/01*016 e"};
    std::string manufacturer = "Simulated Bootloaders";
    std::string product = "DFU in FS Mode";
    std::string serialNumber = "2071335B5530";
    // What flash holds before anything is erased: an old firmware, not blank.
    std::uint8_t initialFlashByte = 0x5A;
    // How many status replies after a download report dfuDNBUSY before dfuDNLOAD-IDLE, and the poll
    // time-out (bwPollTimeout) they ask the host to wait before the next one.
    int busyReports = 1;
    std::uint32_t pollTimeoutMs = 0;
};

// One request as the bootloader received it.
struct UsbRequestRecord {
    std::uint8_t requestType = 0;
    std::uint8_t request = 0;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
    std::uint16_t length = 0;
    Bytes data; // what the host sent
    std::optional<unsigned> timeoutMs;
};

class SimulatedDfuBootloader {
public:
    explicit SimulatedDfuBootloader(DfuBootloaderSetup setup = {});

    const DfuBootloaderSetup& setup() const { return m_setup; }
    // The device and configuration descriptors, as a device reports them (and sysfs "descriptors" holds).
    Bytes descriptors() const;
    std::string flashLayoutString() const;
    std::uint32_t flashSize() const;

    // USB operations; each returns 0 or a count, or a negative libusb error code.
    int open();
    void close();
    int setConfiguration(int configuration);
    int claimInterface(int number);
    int releaseInterface(int number);
    // `timeoutMs` is what the host asked for, where it is known.
    int controlTransfer(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                        std::uint16_t index, std::span<std::uint8_t> data, std::optional<unsigned> timeoutMs);

    // Test controls.
    void setState(int state);
    // The busy reports of the downloads from now on.
    void setBusyReports(int count);
    void addFault(const DfuFaultRule& rule);
    void failOpen(int code);
    void failSetConfiguration(int code);
    void failClaim(int code);
    // Every fault and failing step set so far passes.
    void clearFaults();
    // Gone from the bus (every request fails with LIBUSB_ERROR_NO_DEVICE, the device list leaves it out),
    // and back: the bootloader starts afresh with what its flash holds.
    void unplug();
    void plugIn();
    // On the bus: neither unplugged nor left for the firmware.
    bool attached() const;

    // Observations.
    int state() const;
    std::vector<UsbRequestRecord> requests() const;
    // Every operation as a line: "open", "claim interface 0", "GETSTATUS 6 4000ms",
    // "DNLOAD 0 [21 00 00 00 08] 4000ms", "GET_DESCRIPTOR string 4", "close" ...
    std::vector<std::string> transcript() const;
    // The DFU class requests of the transcript only.
    std::vector<std::string> dfuRequests() const;
    void clearTranscript();
    Bytes flash(std::uint32_t address, std::size_t length) const;
    bool hasLeft() const;
    // Where the bootloader started the firmware when it left DFU mode.
    std::optional<std::uint32_t> startAddress() const;
    int openHandles() const;
    bool interfaceClaimed() const;
    // Status requests that came sooner after a busy report than its poll time-out.
    int earlyPolls() const;

private:
    struct Page {
        std::uint32_t address;
        std::uint32_t size;
    };
    int handleStandard(std::uint8_t request, std::uint16_t value, std::span<std::uint8_t> data);
    int handleDfu(std::uint8_t request, std::span<std::uint8_t> data, std::uint16_t value);
    int getStatus(std::span<std::uint8_t> data, const std::optional<DfuFaultRule>& fault);
    // Runs the download the status request completes; the DFU status code it ends with.
    std::uint8_t completeDownload();
    std::uint8_t runCommand(const Bytes& command);
    std::uint8_t writeBlock(std::uint16_t block, const Bytes& data);
    const Page* pageAt(std::uint32_t address) const;
    int stall();
    std::optional<DfuFaultRule> takeFault(std::uint8_t request);
    std::map<int, std::string> strings() const;
    void log(std::string line, bool dfu = false);

    DfuBootloaderSetup m_setup;
    mutable std::mutex m_mutex;
    std::vector<Page> m_pages;
    Bytes m_flash;
    int m_state = dfuIdle;
    std::uint8_t m_status = statusOk;
    std::uint32_t m_pointer = 0;
    int m_busyLeft = 0;
    std::chrono::steady_clock::time_point m_busyReported;
    int m_earlyPolls = 0;
    std::uint16_t m_pendingBlock = 0;
    Bytes m_pendingData;
    bool m_left = false;
    bool m_unplugged = false;
    std::optional<std::uint32_t> m_startAddress;
    int m_openHandles = 0;
    bool m_claimed = false;
    int m_openResult = 0;
    int m_setConfigurationResult = 0;
    int m_claimResult = 0;
    std::vector<DfuFaultRule> m_faults;
    std::vector<UsbRequestRecord> m_requests;
    // Each line with whether it is a DFU class request.
    std::vector<std::pair<std::string, bool>> m_transcript;
};

} // namespace hc::test
