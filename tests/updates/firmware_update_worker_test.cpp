// The flash worker against simulated DfuSe bootloaders: the messages it sends for each way a flash can
// go, what the bootloaders received, and its start on a thread of its own with replies on the event loop.
#include <gtest/gtest.h>

#include <QObject>
#include <thread>

#include "app/base/log.h"
#include "app/updates/dfuse_file.h"
#include "app/updates/firmware_update_worker.h"
#include "tests/support/firmware_fixtures.h"
#include "tests/support/simulated_usb_backend.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

using test::DfuBootloaderSetup;
using test::DfuFault;
using test::DfuFaultRule;
using Messages = std::vector<FirmwareWorkerMessage>;

// Flashes DfuSe files built in memory through the worker's real entry points, with a simulated USB
// backend in place of the bus. Most tests attach a bootloader, let the fixture's run() call the
// worker on the test's own thread, and compare the collected messages with the exact sequence
// expected. They then ask the simulated bootloader for its flash bytes and received requests, so a
// right message over wrong flash contents still fails. The last test goes through
// spawnFirmwareUpdateWorker instead and needs a running event loop to see its replies. The USB
// backend factory, the thread starter and the log are process-wide, so each test has to hand them
// back.
constexpr std::uint32_t kWorkerFlash = 0x08000000;
constexpr std::uint16_t kBlock = 2048;
const FirmwareWorkerMessage kFinished = std::string(kFirmwareWorkerFinished);
const FirmwareWorkerMessage kErasing = std::string(kFirmwareWorkerErasing);

class FirmwareWorkerTest : public ::testing::Test {
protected:
    // The application log is on, as in the program: the worker must keep out of it.
    void SetUp() override {
        createLogFile(m_logs.path());
        // The lambda holds the same shared backend the tests use, so a bootloader attached or
        // detached after SetUp is what the worker finds when it next asks for a backend.
        setUsbBackendFactory([backend = m_backend] { return backend; });
    }
    void TearDown() override {
        setUsbBackendFactory({});
        // Needed after the spawn test, which leaves a starter that throws; without this reset
        // later spawns in the same process would fail as well.
        setWorkerThreadStarterForTests({});
        resetLogForTests();
    }
    std::string log() const { return test::readFile(m_logs.path() / kLogFileName); }

    // Runs the worker here, to its end.
    Messages run(const Bytes& file) {
        Messages messages;
        // The call returns only when the flash is over, so the callback may capture the local
        // vector by reference. The worker's two further inputs, the devices seen earlier and the
        // log sink, stay at their defaults here.
        firmwareUpdateWorkerMain(
            {[&messages](const FirmwareWorkerMessage& m) { messages.push_back(m); }, file});
        return messages;
    }

    // Puts all elements into one target with alternate setting 0. The default suffix carries ids
    // that match a bootloader attached with default ids; tests about foreign devices depend on
    // that.
    static Bytes firmware(std::vector<std::pair<std::uint32_t, Bytes>> elements,
                          const test::DfuseSuffixSpec& suffix = {}) {
        return test::buildDfuseFile({{0, std::string("Internal Flash"), std::move(elements)}}, suffix);
    }

    test::TempDir m_logs;
    std::shared_ptr<test::SimulatedUsbBackend> m_backend = std::make_shared<test::SimulatedUsbBackend>();
};

TEST_F(FirmwareWorkerTest, ElementsAreWrittenWithTheirFractionsAndTheFlashEndsFinished) {
    auto boot = m_backend->attach();
    const Bytes first = test::pattern(3 * kBlock, 1);
    const Bytes second = test::pattern(kBlock + 100, 7);
    const std::uint32_t secondAddress = kWorkerFlash + 0x10000;

    const Messages oneElement = run(firmware({{kWorkerFlash, first}}));
    // The order is -1.0 before a device is in use, the erase notice, 0.0 twice as the element
    // starts, then one fraction per block. Three blocks of 2048 bytes give 1/3, 2/3 and 1.0.
    EXPECT_EQ(oneElement, (Messages{-1.0, kErasing, 0.0, 0.0, 1.0 / 3, 2.0 / 3, 1.0, kFinished}));
    EXPECT_EQ(boot->flash(kWorkerFlash, first.size()), first);
    EXPECT_EQ(boot->startAddress(), kWorkerFlash);

    m_backend->detachAll();
    m_backend->attach();
    const Messages twoElements = run(firmware({{kWorkerFlash, first}, {secondAddress, second}}));
    // A double, so that kBlock / size is not an integer division. The second element has 2148
    // bytes, so its first block reports 2048 / 2148, about 0.953, and the 100-byte rest brings it
    // to 1.0. Fractions restart at 0.0 for each element, while the erase is announced once.
    const double size = second.size();
    EXPECT_EQ(twoElements, (Messages{-1.0, kErasing, 0.0, 0.0, 1.0 / 3, 2.0 / 3, 1.0, 0.0, 0.0, kBlock / size,
                                     1.0, kFinished}));
}

TEST_F(FirmwareWorkerTest, ARejectedFileOpensNoDevice) {
    auto boot = m_backend->attach();
    const Bytes good = firmware({{kWorkerFlash, test::pattern(100)}});
    const Bytes wrongCrc = test::withStoredCrc(good, 0x12345678);
    const Bytes noElements = test::buildDfuseFile({{0, std::nullopt, {}}});
    const Bytes emptyElement = test::buildDfuseFile({{0, std::nullopt, {{kWorkerFlash, {}}}}});
    const Bytes truncated(good.begin(), good.begin() + 40);
    for (const auto& file : {wrongCrc, noElements, emptyElement, truncated}) {
        // No -1.0 comes first: the file is checked before the search for a device is announced,
        // which is why the bus is not even listed below.
        EXPECT_EQ(run(file), (Messages{FirmwareError::writingFailed}));
    }
    EXPECT_TRUE(boot->transcript().empty());
    EXPECT_EQ(m_backend->deviceListCalls(), 0);
}

TEST_F(FirmwareWorkerTest, NoInstrumentInDfuModeGivesNoDfuDeviceAfterTheRetries) {
    EXPECT_EQ(run(firmware({{kWorkerFlash, test::pattern(100)}})),
              (Messages{-1.0, FirmwareError::noDfuDevice}));
    // An exact count: the first look, the configured retries and one more listing. It follows
    // kDfuSearchRetries, so only a change in the search loop itself breaks it.
    EXPECT_EQ(m_backend->deviceListCalls(), 1 + kDfuSearchRetries + 1);
}

TEST_F(FirmwareWorkerTest, AFailedStepEndsWithWritingFailedAndNeverFinished) {
    struct Case {
        const char* name;
        std::function<void(test::SimulatedDfuBootloader&)> fault;
        // Whether the fault strikes after the erase, so that the flash no longer holds its initial
        // bytes when the worker gives up.
        bool erased;
    };
    const std::vector<Case> cases = {
        {"status read fails during a block",
         [](auto& b) {
             b.addFault({DfuFault::transferError, 3, -1, 0, 1, std::nullopt, 2});
         },
         true},
        {"interface cannot be claimed", [](auto& b) { b.failClaim(-6); }, false},
        {"erase refused",
         [](auto& b) {
             // Request 1 is DFU's DNLOAD, and the first one of a flash carries the erase. Stalling
             // it leaves the old contents in place.
             b.addFault({DfuFault::stall, 1});
         },
         false},
        {"leave not acknowledged",
         [](auto& b) {
             // Request 3 is GETSTATUS. The rule answers it with dfuError only in the manifest-sync
             // state, when all data has been sent; even then the worker must not report success.
             b.addFault({DfuFault::wrongState, 3, test::dfuError, 0, 1, test::dfuManifestSync});
         },
         true},
    };
    const Bytes data = test::pattern(2 * kBlock, 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new bootloader, so neither the fault nor the flash contents of the case
        // before carry over.
        m_backend->detachAll();
        auto boot = m_backend->attach();
        c.fault(*boot);
        const Messages messages = run(firmware({{kWorkerFlash, data}}));
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.front(), FirmwareWorkerMessage(-1.0));
        EXPECT_EQ(messages.back(), FirmwareWorkerMessage(FirmwareError::writingFailed));
        EXPECT_EQ(std::count(messages.begin(), messages.end(), kFinished), 0);
        // One byte is enough, as long as neither the erased value nor the first byte of the
        // pattern equals the initial byte.
        EXPECT_EQ(boot->flash(kWorkerFlash, 1) != Bytes{boot->setup().initialFlashByte}, c.erased);
    }
}

TEST_F(FirmwareWorkerTest, OnlyDevicesTheFileWasMadeForAreFlashed) {
    auto foreign = m_backend->attach({.idVendor = 0x1209, .idProduct = 0x0001, .busNumber = 3});
    auto own = m_backend->attach({.busNumber = 4});
    const Bytes data = test::pattern(kBlock, 5);

    EXPECT_EQ(run(firmware({{kWorkerFlash, data}})).back(), kFinished);
    EXPECT_TRUE(foreign->dfuRequests().empty());
    EXPECT_EQ(foreign->flash(kWorkerFlash, 4), Bytes(4, foreign->setup().initialFlashByte));
    EXPECT_EQ(own->flash(kWorkerFlash, data.size()), data);

    // A suffix of 0xFFFF takes any device.
    m_backend->detachAll();
    foreign = m_backend->attach({.idVendor = 0x1209, .idProduct = 0x0001, .busNumber = 3});
    m_backend->attach({.busNumber = 4});
    const Messages any =
        run(firmware({{kWorkerFlash, data}}, {.idProduct = kDfuseAnyId, .idVendor = kDfuseAnyId}));
    // The file is a single block, so each flashed device reports 1.0 exactly once; two of them
    // mean both devices were written.
    EXPECT_EQ(std::count(any.begin(), any.end(), FirmwareWorkerMessage(1.0)), 2);
    EXPECT_FALSE(foreign->dfuRequests().empty());
}

TEST_F(FirmwareWorkerTest, ABootloaderBusyForSeveralPollsIsWaitedForAndFlashed) {
    DfuBootloaderSetup setup;
    setup.busyReports = 3;
    setup.pollTimeoutMs = 5;
    auto boot = m_backend->attach(setup);
    // Two full blocks and a 10-byte tail, so the waiting is also exercised on a short last block.
    const Bytes data = test::pattern(2 * kBlock + 10, 9);
    EXPECT_EQ(run(firmware({{kWorkerFlash, data}})).back(), kFinished);
    EXPECT_EQ(boot->flash(kWorkerFlash, data.size()), data);
    EXPECT_EQ(boot->startAddress(), kWorkerFlash);
    EXPECT_EQ(boot->earlyPolls(), 0) << "polled before the pause the bootloader asked for";
}

TEST_F(FirmwareWorkerTest, AFileForOtherUsbIdsIsAWrongFileAndTouchesNoDevice) {
    auto foreign = m_backend->attach({.idVendor = 0x1209, .idProduct = 0x0001});
    const Messages messages = run(firmware({{kWorkerFlash, test::pattern(kBlock)}}));
    EXPECT_EQ(messages, (Messages{-1.0, FirmwareError::wrongFile}));
    EXPECT_TRUE(foreign->dfuRequests().empty());
    EXPECT_EQ(foreign->flash(kWorkerFlash, 4), Bytes(4, foreign->setup().initialFlashByte));
}

// A DFU device of other ids that was there before the instrument's switch is not the instrument: the
// instrument that never came up reads as no device. A bootloader the system will not open says so.
TEST_F(FirmwareWorkerTest, NoInstrumentBesideAForeignDeviceAndARefusedOpenAreTheirOwnOutcomes) {
    auto foreign = m_backend->attach({.idVendor = 0x1209, .idProduct = 0x0001, .busNumber = 3});
    Messages messages;
    // The third member names the devices present before the switch; its "3" is the foreign
    // device's bus number. Without that entry the same device would give wrongFile, as in the test
    // above.
    firmwareUpdateWorkerMain({[&messages](const FirmwareWorkerMessage& m) { messages.push_back(m); },
                              firmware({{kWorkerFlash, test::pattern(kBlock)}}),
                              {{"3", "5"}},
                              {}});
    EXPECT_EQ(messages, (Messages{-1.0, FirmwareError::noDfuDevice}));
    EXPECT_TRUE(foreign->dfuRequests().empty());

    m_backend->detachAll();
    m_backend->attach()->failOpen(-3); // LIBUSB_ERROR_ACCESS
    std::vector<std::string> lines;
    messages.clear();
    firmwareUpdateWorkerMain({[&messages](const FirmwareWorkerMessage& m) { messages.push_back(m); },
                              firmware({{kWorkerFlash, test::pattern(kBlock)}}),
                              {},
                              [&lines](const std::string& line) { lines.push_back(line); }});
    // The refused open is the only message, with no -1.0 before it. The reason goes to the log
    // sink passed as the fourth member, where the vendor id is printed in hex without its leading
    // zero.
    EXPECT_EQ(messages, (Messages{FirmwareError::noUsbAccess}));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("ERROR: No permission to open the USB device 483:df11") != std::string::npos;
    }));
}

// The flash layout is known only in the bootloader: a file it cannot hold is a wrong file, nothing is
// erased, and the instrument goes back to the firmware it has.
TEST_F(FirmwareWorkerTest, AFileThatDoesNotFitTheFlashErasesNothingAndLeavesTheBootloader) {
    const std::uint32_t flashSize = test::SimulatedDfuBootloader().flashSize();
    const struct {
        const char* name;
        // In the first case the first element fits and the second starts 32 bytes before the end
        // with 64 bytes of data. Every element therefore has to be checked before the erase, not
        // each one as its turn comes.
        std::vector<std::pair<std::uint32_t, Bytes>> elements;
    } cases[] = {
        {"an element across the flash's end",
         {{kWorkerFlash, test::pattern(64)}, {kWorkerFlash + flashSize - 32, test::pattern(64)}}},
        {"an element beyond the flash", {{kWorkerFlash + 2 * flashSize, test::pattern(64)}}},
        {"an element larger than the flash", {{kWorkerFlash, test::pattern(flashSize + kBlock)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_backend->detachAll();
        auto boot = m_backend->attach();
        EXPECT_EQ(run(firmware(c.elements)), (Messages{-1.0, FirmwareError::wrongFile}));
        for (const auto& request : boot->dfuRequests()) {
            // In DfuSe a download of the lone byte 0x41 is the mass erase. The flash comparison
            // after the loop covers any other way of changing the contents.
            EXPECT_EQ(request.find("[41]"), std::string::npos) << request;
        }
        EXPECT_EQ(boot->flash(kWorkerFlash, 4), Bytes(4, boot->setup().initialFlashByte));
        EXPECT_TRUE(boot->hasLeft());
        EXPECT_EQ(boot->openHandles(), 0);
    }
}

TEST_F(FirmwareWorkerTest, TheSpawnedWorkerRepliesOnTheEventLoopInOrder) {
    // The bootloader names an error string in one status: the worker's DFU host logs it, on its thread,
    // while the event loop logs every reply.
    m_backend->attach()->addFault({DfuFault::statusString, 3, 3, 2});
    QObject context;
    Messages messages;
    std::vector<std::thread::id> threads;
    ASSERT_TRUE(spawnFirmwareUpdateWorker(
        firmware({{kWorkerFlash, test::pattern(2 * kBlock)}}),
        [&](const FirmwareWorkerMessage& m) {
            messages.push_back(m);
            // The callback fills both vectors without a lock, which holds only because replies run
            // on the thread of the context object; the recorded ids prove it.
            threads.push_back(std::this_thread::get_id());
            logInfo("reply " + std::to_string(messages.size()));
        },
        &context));
    ASSERT_TRUE(test::spinUntil([&] { return !messages.empty() && messages.back() == kFinished; }));
    EXPECT_EQ(messages, (Messages{-1.0, kErasing, 0.0, 0.0, 0.5, 1.0, kFinished}));
    EXPECT_EQ(std::count(threads.begin(), threads.end(), std::this_thread::get_id()), 7);
    // The worker's lines reach the log file too, in order with its replies.
    const std::string text = log();
    const auto written = text.find("INFO: DFU write elements = true");
    ASSERT_NE(written, std::string::npos) << text;
    EXPECT_NE(text.find("ERROR: Device returned error: 3"), std::string::npos);
    EXPECT_GT(text.find("INFO: reply 7"), written);
    // Reply 5 is the fraction 0.5 and reply 7 the finish, so the worker's line must fall between
    // them. Reply 6, the 1.0, is left unchecked.
    EXPECT_LT(text.find("INFO: reply 5"), written);

    // Throws what std::thread throws when the system has no thread to give. The spawn must turn it
    // into a false return, the caller's only sign that no reply will come.
    setWorkerThreadStarterForTests(
        [](std::function<void()>) { throw std::system_error(EAGAIN, std::generic_category()); });
    messages.clear();
    EXPECT_FALSE(spawnFirmwareUpdateWorker(
        firmware({{kWorkerFlash, test::pattern(8)}}),
        [&](const FirmwareWorkerMessage& m) { messages.push_back(m); }, &context));
    // Delivers anything the failed spawn might have queued; without it the check below would pass
    // even if a reply were pending.
    QCoreApplication::processEvents();
    EXPECT_TRUE(messages.empty());
}

} // namespace
} // namespace hc
