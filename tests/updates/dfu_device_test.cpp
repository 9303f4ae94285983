// DfuDevice against simulated DfuSe bootloaders: the device search, the requests of preparing, erasing,
// writing and leaving as the bootloader receives them, the flash it ends with, the faults a bootloader can
// show, and the paths that must end cleanly (failed opens, refused descriptors, no prepared device).
#include <gtest/gtest.h>

#include "app/base/errors.h"
#include "app/base/log.h"
#include "app/updates/dfu_device.h"
#include "tests/support/firmware_fixtures.h"
#include "tests/support/simulated_usb_backend.h"
#include "tests/support/test_helpers.h"
#include "tests/updates/failure_text.h"

namespace hc {
namespace {

using test::DfuBootloaderSetup;
using test::DfuFault;
using test::DfuFaultRule;
using test::SimulatedDfuBootloader;
using Lines = std::vector<std::string>;
using test::failure;

// Start of the simulated internal flash, the address named in the bootloader's layout string.
constexpr std::uint32_t kFlash = 0x08000000;
// libusb's error codes by value, fed into the simulation. The device code turns them into names
// for its messages, for example -3 into LIBUSB_ERROR_ACCESS.
constexpr int kErrorIo = -1;
constexpr int kErrorAccess = -3;
constexpr int kErrorNotFound = -5;
constexpr int kErrorBusy = -6;

// Flattens groups of transcript lines into one list, so that an expected exchange can be put
// together from the named steps below.
Lines join(std::initializer_list<Lines> parts) {
    Lines all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The transcript line of one status read. A DFU status reply has 6 bytes; the time-out differs by
// step: 4000 ms by default, 10000 for data blocks and leaving, 40000 for the mass erase.
std::string status(unsigned timeout = 4000) {
    return "GETSTATUS 0 6 " + std::to_string(timeout) + "ms";
}

// The DfuSe set-address command as the bootloader sees it: 0x21, then the address with its lowest
// byte first. For 0x08000800 the text is [21 00 08 00 08].
std::string addressBytes(std::uint32_t address) {
    char text[64];
    std::snprintf(text, sizeof text, "[21 %02x %02x %02x %02x]", address & 0xFF, (address >> 8) & 0xFF,
                  (address >> 16) & 0xFF, address >> 24);
    return text;
}

// The address-pointer command with its two status reads.
Lines addressCommand(std::uint32_t address) {
    return {"DNLOAD 0 " + addressBytes(address) + " 4000ms", status(), status()};
}

// Data goes out as block 2 each time, because DfuSe keeps block 0 for commands and writes block 2
// exactly at the address pointer. That is why an address command precedes each block. The
// transcript gives long blocks by size only; short ones are spelled out in hex.
Lines dataBlock(std::size_t size) {
    return {"DNLOAD 2 [" + std::to_string(size) + " bytes] 4000ms", status(10000), status(10000)};
}

const Lines kPrepare = {"open", "set configuration 1", "claim interface 0", status()};
// Command 0x41 without an address erases the whole flash. The first status read starts the work
// and reports busy, the second reports the result.
const Lines kErase = {"DNLOAD 0 [41] 20000ms", status(40000), status(40000)};
// String 0 lists the languages and has to be read before string 4, the name that holds the flash
// layout.
const Lines kLayoutRead = {"GET_DESCRIPTOR string 0", "GET_DESCRIPTOR string 4"};
// Leaving sets the start address, sends an empty download on block 0 and reads the status once,
// which makes the bootloader act on it. Only then are the interface and the handle given up.
const Lines kLeave =
    join({addressCommand(kFlash), {"DNLOAD 0 [] 4000ms", status(10000), "release interface 0", "close"}});

// One call of the progress callback. The defaulted comparison lets whole sequences be compared, so
// a missing or doubled report fails the test.
struct Progress {
    std::uint32_t address;
    std::uint32_t offset;
    std::uint32_t size;
    bool operator==(const Progress&) const = default;
};

// One bootloader on a backend of its own, for the cases of a table.
struct Bench {
    std::shared_ptr<test::SimulatedUsbBackend> backend = std::make_shared<test::SimulatedUsbBackend>();
    std::shared_ptr<SimulatedDfuBootloader> boot = backend->attach();
    // Built from backend, so it has to stay declared after it: members are initialised in the
    // order of their declaration.
    DfuDevice dfu{backend};

    bool prepare() { return dfu.dfuPrepare(dfu.findDfuDevices().at(0)); }
};

class DfuDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { createLogFile(logs.path()); }
    // Runs before the members are destroyed, so the log is let go while its temporary folder still
    // exists.
    void TearDown() override { resetLogForTests(); }

    // Reads the whole log of the test so far. In a table test it also holds the lines of the
    // earlier cases.
    std::string log() const { return test::readFile(logs.path() / kLogFileName); }

    // Searches, prepares and returns the entry used. A helper with a return value cannot use
    // ASSERT, so a missing device ends the test through the exception of at().
    DfuUsbDevice prepared(DfuDevice& dfu, std::size_t which = 0) {
        const auto devices = dfu.findDfuDevices();
        EXPECT_GT(devices.size(), which);
        EXPECT_TRUE(dfu.dfuPrepare(devices.at(which)));
        return devices.at(which);
    }

    // Adds its reports to progress, which is not cleared between writes of the same test.
    bool write(DfuDevice& dfu, const std::vector<DfuseElement>& elements) {
        return dfu.dfuWriteElements(elements,
                                    [this](std::uint32_t address, std::uint32_t offset, std::uint32_t size) {
                                        progress.push_back({address, offset, size});
                                    });
    }

    static DfuseElement element(std::uint32_t address, Bytes data, int num = 0) {
        // Taken before the data is moved into the element, after which its size could no longer be
        // relied on.
        const auto size = static_cast<std::uint32_t>(data.size());
        return {num, address, size, std::move(data)};
    }

    test::TempDir logs;
    std::shared_ptr<test::SimulatedUsbBackend> backend = std::make_shared<test::SimulatedUsbBackend>();
    std::vector<Progress> progress;
};

TEST_F(DfuDeviceTest, FindsNothingWithoutBootloadersAndReadsNoString) {
    DfuDevice dfu(backend);
    EXPECT_TRUE(dfu.findDfuDevices().empty());
    // A device list that cannot be read gives an empty result and no exception, even with a
    // bootloader attached.
    backend->deviceListResult = kErrorIo;
    backend->attach();
    EXPECT_TRUE(dfu.findDfuDevices().empty());
}

TEST_F(DfuDeviceTest, FindsABootloaderWithItsFunctionalDescriptorAndFlashString) {
    const auto boot = backend->attach();
    DfuDevice dfu(backend);
    const auto devices = dfu.findDfuDevices();
    ASSERT_EQ(devices.size(), 1u);
    // The functional descriptor follows the last alternate setting; the flash string is the first one's.
    const DfuUsbDevice expected{"1", "5", 0xDF11, 0x0483, {9, 0x21, 0x0B, 255, 2048, 0x011A, 4, 1}};
    EXPECT_EQ(devices[0], expected);
    EXPECT_EQ(toString(devices[0]), "bus=1 addr=5 idProduct=df11 idVendor=483 dfuDescriptor=[length=9 "
                                    "descriptorType=33 attributes=11 wDetachTimeOut=255 wTransferSize=2048 "
                                    "bcdDfuVersion=282 iInterface=4 configurationValue=1]\n");
    // Each alternate setting's name is read through a handle that is closed again.
    EXPECT_EQ(boot->transcript(),
              (Lines{"open", "GET_DESCRIPTOR string 0", "GET_DESCRIPTOR string 4", "close", "open",
                     "GET_DESCRIPTOR string 0", "GET_DESCRIPTOR string 5", "close"}));

    DfuBootloaderSetup noFlash;
    noFlash.hasFlashAltSetting = false;
    // Bus and address become hexadecimal text without a prefix: 0x1A gives "1a", and bus 0x12,
    // which is 18, gives "12". Preparation finds the device again by this text.
    noFlash.deviceAddress = 0x1A;
    noFlash.busNumber = 0x12;
    backend->detachAll();
    backend->attach(noFlash);
    const auto other = dfu.findDfuDevices();
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0].bus, "12");
    EXPECT_EQ(other[0].addr, "1a");
    // Without a flash string the device is still found, and -1 marks that there is no string to
    // read the layout from.
    EXPECT_EQ(other[0].dfuDescriptor.iInterface, -1);
}

TEST_F(DfuDeviceTest, SearchFailuresNameTheDeviceAndTheError) {
    struct Case {
        const char* what;
        std::function<void(test::SimulatedUsbBackend&, SimulatedDfuBootloader&)> arrange;
        std::string error;
    };
    // Each case breaks one step of the search for device 0. The code -42 is none of libusb's and
    // is reported as LIBUSB_ERROR_OTHER.
    const std::vector<Case> cases = {
        {"configuration", [](auto& b, auto&) { b.configResult[0] = kErrorNotFound; },
         "Failed to get active config descriptor for device: 483:df11. Error: LIBUSB_ERROR_NOT_FOUND"},
        {"bus", [](auto& b, auto&) { b.busResult[0] = kErrorIo; },
         "Failed to get bus number for device: 483:df11. Error: LIBUSB_ERROR_IO"},
        {"address", [](auto& b, auto&) { b.addressResult[0] = -42; },
         "Failed to get device address for device: 483:df11. Error: LIBUSB_ERROR_OTHER"},
        {"open", [](auto&, auto& boot) { boot.failOpen(kErrorAccess); },
         "Failed to open device: 483:df11. Error: LIBUSB_ERROR_ACCESS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto own = std::make_shared<test::SimulatedUsbBackend>();
        const auto boot = own->attach();
        c.arrange(*own, *boot);
        DfuDevice dfu(own);
        // The same text has to reach both the caller, as an exception, and the log, as an error
        // line.
        EXPECT_EQ(failure([&] { dfu.findDfuDevices(); }), "Exception: " + c.error);
        EXPECT_NE(log().find("ERROR: " + c.error + "\n"), std::string::npos);
        // A device that could not be opened is not read through.
        EXPECT_EQ(boot->transcript(), c.error.starts_with("Failed to open") ? Lines{"open"} : Lines{});
        EXPECT_EQ(boot->openHandles(), 0);
    }
}

TEST_F(DfuDeviceTest, FailedLibraryInitialisationIsAnError) {
    backend->initResult = -11;
    // The library is initialised in the constructor, so the failure comes from constructing the
    // object and no unusable DfuDevice is left behind.
    EXPECT_EQ(failure([&] { DfuDevice dfu(backend); }),
              "Exception: Failed to initialise libusb. Error code: LIBUSB_ERROR_NO_MEM");
    EXPECT_EQ(backend->initCalls, 1);
}

TEST_F(DfuDeviceTest, ErrorNamesAreLibusbs) {
    const std::vector<std::pair<int, std::string>> names = {
        {0, "LIBUSB_SUCCESS"},
        {-1, "LIBUSB_ERROR_IO"},
        {-2, "LIBUSB_ERROR_INVALID_PARAM"},
        {-4, "LIBUSB_ERROR_NO_DEVICE"},
        {-7, "LIBUSB_ERROR_TIMEOUT"},
        {-9, "LIBUSB_ERROR_PIPE"},
        {-12, "LIBUSB_ERROR_NOT_SUPPORTED"},
        {-99, "LIBUSB_ERROR_OTHER"},
        {-13, "LIBUSB_ERROR_OTHER"},
        {5, "LIBUSB_ERROR_OTHER"},
    };
    // Codes outside libusb's list share one name, whether they lie just past its end (-13) or are
    // positive (5).
    for (const auto& [code, name] : names) {
        EXPECT_EQ(libUsbErrorName(code), name) << code;
    }
}

// An element of two and a half blocks: three blocks, each after an address command of its own start, and
// the requests of the whole flash in the order of the DFU tables.
TEST_F(DfuDeviceTest, FlashesAnElementOfTwoAndAHalfBlocks) {
    const auto boot = backend->attach();
    DfuDevice dfu(backend);
    const auto found = dfu.findDfuDevices();
    // Drops the opens and string reads of the search, so that the transcript starts with the
    // preparation.
    boot->clearTranscript();
    ASSERT_TRUE(dfu.dfuPrepare(found.at(0)));
    EXPECT_EQ(dfu.readMemoryLayout(),
              parseDfuseMemoryLayout("@Internal Flash  /0x08000000/04*016Kg,01*064Kg,07*128Kg"));
    EXPECT_TRUE(dfu.dfuMassErase());
    // 5120 bytes at a transfer size of 2048 make blocks of 2048, 2048 and 1024.
    const Bytes data = test::pattern(5120, 1);
    EXPECT_TRUE(write(dfu, {element(kFlash, data)}));
    EXPECT_TRUE(dfu.dfuLeave());

    // One report opens the element, one precedes each block and one closes it with the full size.
    // That is why offset 0 appears twice and three blocks give five reports.
    EXPECT_EQ(progress, (std::vector<Progress>{{kFlash, 0, 5120},
                                               {kFlash, 0, 5120},
                                               {kFlash, 2048, 5120},
                                               {kFlash, 4096, 5120},
                                               {kFlash, 5120, 5120}}));
    // The layout is read twice: once by the test's own call and once by the write itself, before
    // its first address command.
    EXPECT_EQ(boot->transcript(), join({kPrepare, kLayoutRead, kErase, kLayoutRead, addressCommand(kFlash),
                                        dataBlock(2048), addressCommand(kFlash + 2048), dataBlock(2048),
                                        addressCommand(kFlash + 4096), dataBlock(1024), kLeave}));
    EXPECT_EQ(boot->flash(kFlash, 5120), data);
    // The last block is sent at its true length of 1024 bytes, so the flash behind it keeps its
    // erased value 0xFF.
    EXPECT_EQ(boot->flash(kFlash + 5120, 16), Bytes(16, 0xFF));
    // The address command before leaving is a DfuSe command, so the firmware starts at the flash's start
    // and not at the last block written.
    EXPECT_EQ(boot->startAddress(), kFlash);
    EXPECT_FALSE(dfu.isOpen());
    EXPECT_FALSE(dfu.selectedDevice());
    EXPECT_EQ(boot->openHandles(), 0);
}

TEST_F(DfuDeviceTest, FlashEqualsTheElementsOfTheFileAfterTheWrite) {
    const auto boot = backend->attach();
    // Three lengths around the transfer size of 2048: 3000 needs a full and a partial block, 2048
    // exactly one, 77 a single short one. The gaps between the elements show whether each is
    // written at its own address.
    const Bytes file = test::buildDfuseFile({{0,
                                              "Internal Flash",
                                              {{kFlash, test::pattern(3000, 1)},
                                               {kFlash + 0x4000, test::pattern(2048, 2)},
                                               {kFlash + 0x20000, test::pattern(77, 3)}}}});
    const auto elements = parseDfuseFile(file, [](const std::string&) {});
    ASSERT_EQ(elements.size(), 3u);
    DfuDevice dfu(backend);
    prepared(dfu);
    ASSERT_TRUE(dfu.dfuMassErase());
    ASSERT_TRUE(write(dfu, elements));
    for (const auto& e : elements) {
        EXPECT_EQ(boot->flash(e.addr, e.size), e.data) << std::hex << e.addr;
    }
    // 3000 is no multiple of the transfer size, so bytes written past the end of the element would
    // show here.
    EXPECT_EQ(boot->flash(kFlash + 3000, 4), Bytes(4, 0xFF));
}

TEST_F(DfuDeviceTest, WritingWithoutEraseIsRefusedByTheFlash) {
    const auto boot = backend->attach();
    DfuDevice dfu(backend);
    prepared(dfu);
    // No erase comes first, so the simulated flash refuses the data. The write reports this as
    // false and leaves the bootloader in dfuERROR for the next preparation to clear.
    EXPECT_FALSE(write(dfu, {element(kFlash, test::pattern(16))}));
    EXPECT_EQ(boot->state(), test::dfuError);
}

TEST_F(DfuDeviceTest, ElementOfNoBytesWritesNothingAndCompletes) {
    const auto boot = backend->attach();
    DfuDevice dfu(backend);
    prepared(dfu);
    ASSERT_TRUE(dfu.dfuMassErase());
    boot->clearTranscript();
    EXPECT_TRUE(write(dfu, {element(kFlash + 0x100, {}), element(kFlash, test::pattern(8), 1)}));
    // The empty element gives its opening and its closing report, both at offset 0, and no block
    // in between. The element after it is still written.
    EXPECT_EQ(
        progress,
        (std::vector<Progress>{
            {kFlash + 0x100, 0, 0}, {kFlash + 0x100, 0, 0}, {kFlash, 0, 8}, {kFlash, 0, 8}, {kFlash, 8, 8}}));
    // dfuRequests() leaves out the opens and descriptor reads, so the layout read of the write
    // does not appear. No address command is sent for the empty element.
    EXPECT_EQ(boot->dfuRequests(),
              join({addressCommand(kFlash),
                    {"DNLOAD 2 [00 07 0e 15 1c 23 2a 31] 4000ms", status(10000), status(10000)}}));
}

// A bootloader's state before preparation and what must follow: the result, the exact DFU requests
// and the state it is left in.
struct FaultCase {
    const char* what;
    std::function<void(SimulatedDfuBootloader&)> arrange;
    bool prepared;
    Lines requests;
    int finalState;
};

// How preparation meets a bootloader that is not idle.
TEST_F(DfuDeviceTest, PreparationBringsTheBootloaderToIdleOrGivesUp) {
    const std::string clear = "CLRSTATUS 0 [] 4000ms";
    // The number after the fault's kind is the DFU request it applies to: 1 is DNLOAD, 3
    // GETSTATUS, 4 CLRSTATUS and 6 ABORT.
    const std::vector<FaultCase> cases = {
        {"idle", [](auto&) {}, true, {status()}, test::dfuIdle},
        {"four dfuERROR rounds",
         [](auto& b) {
             // The error is reported four times in a row. Each round reads the status and clears
             // it, and after the fourth the preparation gives up without a further read, although
             // the bootloader itself is idle by then.
             b.addFault({DfuFault::wrongState, 3, test::dfuError, 0, 4});
         },
         false,
         {status(), clear, status(), clear, status(), clear, status(), clear},
         test::dfuIdle},
        {"dfuERROR once",
         [](auto& b) { b.setState(test::dfuError); },
         true,
         {status(), clear, status()},
         test::dfuIdle},
        {"dfuDNLOAD-IDLE: one abort",
         [](auto& b) { b.setState(test::dfuDownloadIdle); },
         true,
         {status(), "ABORT 0 [] 4000ms"},
         test::dfuIdle},
        {"dfuUPLOAD-IDLE: one abort",
         [](auto& b) { b.setState(test::dfuUploadIdle); },
         true,
         {status(), "ABORT 0 [] 4000ms"},
         test::dfuIdle},
        {"abort stalled",
         [](auto& b) {
             b.setState(test::dfuDownloadIdle);
             // A refused abort is not tried again: the preparation ends there, with the bootloader
             // in dfuERROR.
             b.addFault({DfuFault::stall, 6});
         },
         false,
         {status(), "ABORT 0 [] 4000ms"},
         test::dfuError},
        {"short status",
         [](auto& b) {
             // A status reply that is cut short carries no usable state, so it is handled like an
             // error with a clear and a new read. Here it takes two such rounds to reach idle.
             b.addFault({DfuFault::shortStatus, 3, 3});
         },
         true,
         {status(), clear, status(), clear, status()},
         test::dfuIdle},
        {"clear-status fails",
         [](auto& b) {
             b.setState(test::dfuError);
             // When the clear itself fails, no further status is read and the preparation ends at
             // once.
             b.addFault({DfuFault::transferError, 4, kErrorIo});
         },
         false,
         {status(), clear},
         test::dfuError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bench bench;
        // The search runs before the fault is arranged, so that the fault meets the preparation
        // and not the search.
        const auto found = bench.dfu.findDfuDevices();
        c.arrange(*bench.boot);
        bench.boot->clearTranscript();
        EXPECT_EQ(bench.dfu.dfuPrepare(found.at(0)), c.prepared);
        EXPECT_EQ(bench.boot->dfuRequests(), c.requests);
        EXPECT_EQ(bench.boot->state(), c.finalState);
        EXPECT_EQ(bench.dfu.isOpen(), c.prepared);
        // A preparation that fails has to give back the interface and the handle; otherwise the
        // next attempt would find the device in use.
        if (!c.prepared) {
            EXPECT_EQ(bench.boot->transcript().back(), "close");
            EXPECT_EQ(bench.boot->openHandles(), 0);
            EXPECT_FALSE(bench.boot->interfaceClaimed());
        }
    }
}

TEST_F(DfuDeviceTest, StatusNamingAStringLogsItAndStillGivesTheState) {
    const auto boot = backend->attach();
    // The status reply refers to a string, which is fetched for the log only. The state in the
    // same reply still counts, so the preparation succeeds.
    boot->addFault({DfuFault::statusString, 3, 3});
    DfuDevice dfu(backend);
    prepared(dfu);
    EXPECT_NE(log().find("ERROR: Device returned error: 3 | 2071335B5530\n"), std::string::npos);
}

TEST_F(DfuDeviceTest, BlockAnsweredWithTheWrongStateEndsTheWrite) {
    const auto boot = backend->attach();
    DfuDevice dfu(backend);
    prepared(dfu);
    ASSERT_TRUE(dfu.dfuMassErase());
    // Right after a block the bootloader has to report busy. Here the first status read after the
    // data block says dfuDNLOAD-IDLE instead; the final 2 keeps the fault off the status reads of
    // the address command before it.
    boot->addFault({DfuFault::wrongState, 3, test::dfuDownloadIdle, 0, 1, std::nullopt, 2});
    boot->clearTranscript();
    EXPECT_FALSE(
        write(dfu, {element(kFlash, test::pattern(4096)), element(kFlash + 0x8000, test::pattern(8))}));
    // Only the opening report and the one before the first block: neither the second block nor the
    // second element is begun.
    EXPECT_EQ(progress, (std::vector<Progress>{{kFlash, 0, 4096}, {kFlash, 0, 4096}}));
    EXPECT_EQ(boot->dfuRequests(),
              join({addressCommand(kFlash), {"DNLOAD 2 [2048 bytes] 4000ms", status(10000)}}));
    EXPECT_EQ(boot->flash(kFlash + 0x8000, 8), Bytes(8, 0xFF));
}

TEST_F(DfuDeviceTest, ABootloaderThatStaysBusyIsPolledAgainAfterEachPauseItAsksFor) {
    DfuBootloaderSetup setup;
    setup.busyReports = 2; // every download answered busy twice
    setup.pollTimeoutMs = 25;
    const auto boot = backend->attach(setup);
    DfuDevice dfu(backend);
    std::vector<unsigned> pauses;
    // Records the pauses instead of waiting. It is set before the preparation, so a pause asked
    // for there would be counted as well.
    dfu.setSleep([&pauses](std::chrono::milliseconds pause) { pauses.push_back(unsigned(pause.count())); });
    prepared(dfu);
    boot->clearTranscript();
    ASSERT_TRUE(dfu.dfuMassErase());
    const Bytes data = test::pattern(3000, 1);
    ASSERT_TRUE(write(dfu, {element(kFlash, data)}));
    ASSERT_TRUE(dfu.dfuLeave());

    EXPECT_EQ(boot->flash(kFlash, 3000), data);
    EXPECT_EQ(boot->startAddress(), kFlash);
    // Erase, two address commands, two blocks and the address command before leaving: each busy report
    // is followed by its pause.
    EXPECT_EQ(pauses, std::vector<unsigned>(6 * 2, 25));
    // Two busy reports and the final one make three status reads, one more than in the default
    // exchange.
    const Lines busyErase = {"DNLOAD 0 [41] 20000ms", status(40000), status(40000), status(40000)};
    const auto requests = boot->dfuRequests();
    EXPECT_EQ(Lines(requests.begin(), requests.begin() + 4), busyErase);
}

TEST_F(DfuDeviceTest, ABootloaderBusyForLongerThanTheTimeOutEndsTheStep) {
    struct Case {
        const char* what;
        std::function<bool(DfuDevice&)> step;
        unsigned timeout;
        std::uint32_t pollTimeoutMs;
        // Time that passes on each reading of the clock (a status poll is no free USB transfer).
        std::chrono::milliseconds perReading;
    };
    // The time-outs are those of the steps themselves: 40000 ms for a mass erase and 4000 ms for
    // an address command.
    const std::vector<Case> cases = {
        {"erase", [](DfuDevice& dfu) { return dfu.dfuMassErase(); }, 40000, 3000, {}},
        {"address command of a block",
         [this](DfuDevice& dfu) { return write(dfu, {element(kFlash, test::pattern(16))}); },
         4000,
         3000,
         {}},
        // No pause asked for: the time-out is still time, however many polls fit into it.
        {"erase polled without pauses", [](DfuDevice& dfu) { return dfu.dfuMassErase(); }, 40000, 0,
         std::chrono::milliseconds(5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DfuBootloaderSetup setup;
        setup.pollTimeoutMs = c.pollTimeoutMs;
        auto shared = std::make_shared<test::SimulatedUsbBackend>();
        const auto boot = shared->attach(setup);
        DfuDevice dfu(shared);
        // Virtual time: the pauses and the readings move it.
        std::chrono::steady_clock::time_point now{};
        unsigned paused = 0;
        dfu.setSleep([&](std::chrono::milliseconds pause) {
            paused += unsigned(pause.count());
            now += pause;
        });
        // Moves the time on by perReading before giving it back. Where that is zero, only the
        // pauses let time pass.
        dfu.setClock([&] {
            now += c.perReading;
            return now;
        });
        prepared(dfu);
        // The write case erases first, while the bootloader still answers normally. The reset of
        // paused below then drops the pauses of that erase.
        if (c.timeout == 4000) {
            ASSERT_TRUE(dfu.dfuMassErase());
        }
        paused = 0;
        boot->clearTranscript();
        // More busy reports than the polls that fit into any of the time-outs, so that only the
        // time-out can end the step.
        boot->setBusyReports(1000000);
        EXPECT_FALSE(c.step(dfu));
        if (c.pollTimeoutMs > 0) {
            // The last pause is cut to the time that is left. For the erase, 13 pauses of 3000 ms
            // make 39000 and one of 1000 completes 40000; for the address command it is 3000 and
            // 1000.
            EXPECT_EQ(paused, c.timeout) << "the pauses add up to the step's time-out";
        } else {
            const auto requests = boot->dfuRequests();
            const auto polls = std::count_if(requests.begin(), requests.end(),
                                             [](const std::string& r) { return r.starts_with("GETSTATUS"); });
            // Two readings of the clock per poll: 10 ms each.
            EXPECT_NEAR(double(polls), c.timeout / 10.0, 3.0);
        }
        EXPECT_NE(
            log().find("ERROR: The DFU device was still busy after " + std::to_string(c.timeout) + " ms"),
            std::string::npos);
    }
}

TEST_F(DfuDeviceTest, TransferFailuresDuringTheFlash) {
    struct Case {
        const char* what;
        DfuFaultRule rule;
        std::string outcome; // "false" or the failure's text
    };
    // A failed status read and a stalled address command come out as exceptions, while a refused
    // data block or an incomplete status makes the write return false. Callers have to handle
    // both.
    const std::vector<Case> cases = {
        {"status read fails during a block",
         {DfuFault::transferError, 3, kErrorIo, 0, 1, std::nullopt, 2},
         "Exception: Failed to get DFU status. Error code: LIBUSB_ERROR_IO"},
        {"address command stalled",
         {DfuFault::stall, 1},
         "Exception: Failed to set address. Error code: LIBUSB_ERROR_PIPE"},
        {"data block stalled", {DfuFault::stall, 1, 0, 1}, "false"},
        {"data block short", {DfuFault::transferError, 1, kErrorBusy, 1}, "false"},
        {"status of the address command short", {DfuFault::shortStatus, 3, 5}, "false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bench bench;
        ASSERT_TRUE(bench.prepare());
        ASSERT_TRUE(bench.dfu.dfuMassErase());
        // Added after the erase, so the rule counts from the write on. The 1 in fourth place lets
        // one download pass, the address command, and hits the data block behind it.
        bench.boot->addFault(c.rule);
        const std::string outcome =
            failure([&] { EXPECT_FALSE(write(bench.dfu, {element(kFlash, test::pattern(4096))})); });
        // failure() answers "no failure" when nothing was thrown. The inner EXPECT_FALSE has then
        // already checked the result, so this is taken as "false".
        EXPECT_EQ(outcome == "no failure" ? "false" : outcome, c.outcome);
    }
}

TEST_F(DfuDeviceTest, EraseThatIsRefusedOrInterruptedIsFalse) {
    // In the first case the erase command itself is stalled. In the second it is accepted, but the
    // status read after it gives state 5, dfuDNLOAD-IDLE, where busy is due.
    for (const auto& rule : {DfuFaultRule{DfuFault::stall, 1}, DfuFaultRule{DfuFault::wrongState, 3, 5}}) {
        Bench bench;
        ASSERT_TRUE(bench.prepare());
        bench.boot->addFault(rule);
        EXPECT_FALSE(bench.dfu.dfuMassErase());
    }
}

TEST_F(DfuDeviceTest, LeaveOutcomes) {
    struct Case {
        const char* what;
        std::optional<DfuFaultRule> rule;
        bool left;
        bool open;
        std::string logLine;
    };
    // The rules with dfuManifestSync apply only in that state, which follows the leave request, so
    // the status reads of the address command pass. A failed read at that point still counts as
    // having left, because a bootloader that restarts may no longer answer. Another state, or a
    // request that failed, does not.
    const std::vector<Case> cases = {
        {"restarts", std::nullopt, true, false, ""},
        {"status read fails after the leave request",
         DfuFaultRule{DfuFault::transferError, 3, kErrorIo, 0, 1, test::dfuManifestSync}, true, false,
         "WARNING: Failed to check DFU state after exit command. This may indicate that the device did not "
         "respond as expected. DFU state after exit command: Exception: Failed to get DFU status. Error "
         "code: "
         "LIBUSB_ERROR_IO\n"},
        {"reports another state after the leave request",
         DfuFaultRule{DfuFault::wrongState, 3, test::dfuDownloadIdle, 0, 1, test::dfuManifestSync}, false,
         true, ""},
        {"address command before leaving stalled", DfuFaultRule{DfuFault::stall, 1}, false, true,
         "ERROR: Failed to set jump address. Error code: LIBUSB_ERROR_PIPE\n"},
        {"leave request fails", DfuFaultRule{DfuFault::transferError, 1, kErrorIo, 1}, false, true,
         "ERROR: Failed to send DFU_DNLOAD command. Error code: LIBUSB_ERROR_IO\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bench bench;
        ASSERT_TRUE(bench.prepare());
        if (c.rule) {
            bench.boot->addFault(*c.rule);
        }
        EXPECT_EQ(bench.dfu.dfuLeave(), c.left);
        // A failed leave keeps the device open and its handle held, so the caller can still try
        // again or close it.
        EXPECT_EQ(bench.dfu.isOpen(), c.open);
        EXPECT_EQ(bench.boot->openHandles(), c.open ? 1 : 0);
        if (!c.logLine.empty()) {
            EXPECT_NE(log().find(c.logLine), std::string::npos);
        }
    }
}

TEST_F(DfuDeviceTest, WithoutAPreparedDeviceNothingIsSent) {
    const auto boot = backend->attach();
    DfuDevice dfu(backend);
    // Without a prepared device each step gives its own failure value and does not throw: false,
    // an empty layout, or -1 for the status. Closing is true, since there is nothing left to
    // close.
    EXPECT_FALSE(dfu.dfuMassErase());
    EXPECT_FALSE(write(dfu, {element(kFlash, test::pattern(8))}));
    EXPECT_FALSE(dfu.dfuLeave());
    EXPECT_TRUE(dfu.readMemoryLayout().empty());
    EXPECT_FALSE(dfu.dfuEnsureIdle());
    EXPECT_FALSE(dfu.dfuSetAddress(kFlash));
    EXPECT_EQ(dfu.dfuGetStatus(), -1);
    EXPECT_TRUE(dfu.dfuClose());
    EXPECT_TRUE(progress.empty());
    EXPECT_TRUE(boot->transcript().empty());
}

TEST_F(DfuDeviceTest, PreparationThatCannotOpenConfigureOrClaimEndsCleanly) {
    struct Case {
        const char* what;
        std::function<void(SimulatedDfuBootloader&, DfuUsbDevice&)> arrange;
        Lines transcript;
    };
    // A transfer size of 0 could never move any data and is refused before the device is opened.
    // Address "6" matches no attached device, as the bootloader sits at 5. The later failures
    // close the handle, and the interface is not released because it was never claimed.
    const std::vector<Case> cases = {
        {"transfer size 0", [](auto&, auto& entry) { entry.dfuDescriptor.wTransferSize = 0; }, {}},
        {"gone", [](auto&, auto& entry) { entry.addr = "6"; }, {}},
        {"open fails", [](auto& boot, auto&) { boot.failOpen(kErrorIo); }, {"open"}},
        {"configuration fails",
         [](auto& boot, auto&) { boot.failSetConfiguration(kErrorBusy); },
         {"open", "set configuration 1", "close"}},
        {"claim fails",
         [](auto& boot, auto&) { boot.failClaim(kErrorBusy); },
         {"open", "set configuration 1", "claim interface 0", "close"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bench bench;
        auto entry = bench.dfu.findDfuDevices().at(0);
        // Drops the opens of the search, so an empty transcript means that the preparation did not
        // touch the device.
        bench.boot->clearTranscript();
        c.arrange(*bench.boot, entry);
        EXPECT_FALSE(bench.dfu.dfuPrepare(entry));
        EXPECT_EQ(bench.boot->transcript(), c.transcript);
        EXPECT_FALSE(bench.dfu.isOpen());
        EXPECT_EQ(bench.boot->openHandles(), 0);
        // A failed preparation leaves no device selected, so a following step sends nothing.
        EXPECT_FALSE(bench.dfu.dfuMassErase());
    }

    // No permission is no passing failure: the caller must tell the user.
    Bench bench;
    auto entry = bench.dfu.findDfuDevices().at(0);
    bench.boot->failOpen(kErrorAccess);
    EXPECT_THROW(bench.dfu.dfuPrepare(entry), UsbAccessDenied);
    EXPECT_FALSE(bench.dfu.isOpen());
    EXPECT_NE(log().find("ERROR: No permission to open the USB device 483:df11"), std::string::npos);
}

TEST_F(DfuDeviceTest, LayoutOfABootloaderWithoutFlashStringCannotBeRead) {
    DfuBootloaderSetup setup;
    setup.hasFlashAltSetting = false;
    backend->attach(setup);
    DfuDevice dfu(backend);
    // Preparation does not need the flash string. Only reading the layout does, and the bootloader
    // refuses the request for it.
    prepared(dfu);
    EXPECT_EQ(failure([&] { dfu.readMemoryLayout(); }),
              "Exception: Failed to get string descriptor. Error code: LIBUSB_ERROR_PIPE");
}

TEST_F(DfuDeviceTest, TwoIdenticalBootloadersAreEachPreparedAtTheirOwnAddress) {
    DfuBootloaderSetup second;
    // The default address is 5, so the two bootloaders differ in nothing but their address.
    second.deviceAddress = 6;
    const auto first = backend->attach();
    const auto other = backend->attach(second);
    DfuDevice dfu(backend);
    const auto devices = dfu.findDfuDevices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].addr, "5");
    EXPECT_EQ(devices[1].addr, "6");

    const Bytes data = test::pattern(100, 4);
    // One DfuDevice serves both in turn, which works because leaving closes the first. The entries
    // of the one search stay usable although the first bootloader has left by the time the second
    // is prepared.
    for (const auto& device : devices) {
        first->clearTranscript();
        other->clearTranscript();
        ASSERT_TRUE(dfu.dfuPrepare(device));
        ASSERT_TRUE(dfu.dfuMassErase());
        ASSERT_TRUE(write(dfu, {element(kFlash, data)}));
        ASSERT_TRUE(dfu.dfuLeave());
        const auto& flashed = device.addr == "5" ? first : other;
        const auto& untouched = device.addr == "5" ? other : first;
        EXPECT_EQ(flashed->transcript().front(), "open");
        // Picking the device must not even open the other one, which has the same vendor and
        // product numbers.
        EXPECT_TRUE(untouched->transcript().empty());
    }
    EXPECT_EQ(first->flash(kFlash, 100), data);
    EXPECT_EQ(other->flash(kFlash, 100), data);
    EXPECT_TRUE(first->hasLeft());
    EXPECT_TRUE(other->hasLeft());
}

// What settles the block number of the address command before leaving: a DfuSe bootloader takes commands on
// block 0 only and ignores a download on block 1.
TEST_F(DfuDeviceTest, BootloaderIgnoresAnAddressCommandOnBlockOne) {
    const auto boot = backend->attach();
    DfuDevice dfu(backend);
    prepared(dfu);
    // Puts the address pointer at 0x08004000, so that an address taken from the raw command below
    // could be told apart from it.
    ASSERT_TRUE(dfu.dfuSetAddress(kFlash + 0x4000));
    // A handle of its own to send the raw requests through.
    std::vector<std::shared_ptr<UsbDevice>> list;
    backend->deviceList(list);
    std::unique_ptr<UsbDeviceHandle> handle;
    ASSERT_EQ(list.at(0)->open(handle), 0);
    // The set-address command for 0x08000000, lowest byte first.
    Bytes command = {0x21, 0x00, 0x00, 0x00, 0x08};
    // A DFU download to the interface: request 1 with block number 1. The 5 only says that the
    // bytes were transferred, not that the command was carried out.
    ASSERT_EQ(handle->controlTransfer(0x21, 1, 1, 0, command, 4000), 5);
    // The bootloader goes through busy to idle as for a real block, so the status gives no sign
    // that the command was ignored.
    EXPECT_EQ(dfu.dfuGetStatus(), test::dfuDownloadBusy);
    EXPECT_EQ(dfu.dfuGetStatus(), test::dfuDownloadIdle);
    // An empty download on block 0 ends the transfer, and the next status read moves the
    // bootloader into manifestation, where the start address is settled.
    ASSERT_EQ(handle->controlTransfer(0x21, 1, 0, 0, {}, 4000), 0);
    EXPECT_EQ(dfu.dfuGetStatus(), test::dfuManifest);
    // Still the address set on block 0. Had the command on block 1 counted, this would be
    // 0x08000000.
    EXPECT_EQ(boot->startAddress(), kFlash + 0x4000);
}

} // namespace
} // namespace hc
