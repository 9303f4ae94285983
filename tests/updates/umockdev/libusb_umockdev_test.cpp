// The real libusb flashing simulated DfuSe bootloaders that umockdev presents as USB devices: two identical
// bootloaders are found, each is prepared at its own bus and address, erased, written and restarted, and
// each receives the same DFU requests as through the simulated backend. Runs in a process of its own
// under umockdev's preload library; reports itself skipped where umockdev cannot run.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>

#include "app/updates/dfu_device.h"
#include "tests/support/firmware_fixtures.h"
#include "tests/support/simulated_usb_backend.h"
#include "tests/updates/umockdev/usbdevfs_bench.h"

namespace hc {

constexpr int kSkipped = 77;

namespace {

constexpr std::uint32_t kFlash = 0x08000000;

test::UsbdevfsBench* bench = nullptr;

std::vector<DfuseElement> firmware() {
    const Bytes file = test::buildDfuseFile(
        {{0,
          "Internal Flash",
          {{kFlash, test::pattern(5000, 1)}, {kFlash + 0x10000, test::pattern(300, 2)}}}});
    return parseDfuseFile(file, [](const std::string&) {});
}

// The whole flash of every device found, in the order found: each bootloader's DFU requests, without the
// time-outs that usbdevfs does not carry.
std::vector<std::vector<std::string>>
flashAll(DfuDevice& dfu, const std::vector<std::shared_ptr<test::SimulatedDfuBootloader>>& boots) {
    const auto devices = dfu.findDfuDevices();
    EXPECT_EQ(devices.size(), boots.size());
    const auto elements = firmware();
    std::vector<std::vector<std::string>> requests;
    for (const auto& device : devices) {
        SCOPED_TRACE(toString(device));
        std::shared_ptr<test::SimulatedDfuBootloader> boot;
        for (const auto& candidate : boots) {
            if (std::to_string(candidate->setup().deviceAddress) == device.addr) {
                boot = candidate;
            }
        }
        EXPECT_TRUE(boot);
        if (!boot) {
            continue;
        }
        boot->clearTranscript();
        EXPECT_TRUE(dfu.dfuPrepare(device));
        EXPECT_EQ(dfu.readMemoryLayout().size(), 3u);
        EXPECT_TRUE(dfu.dfuMassErase());
        EXPECT_TRUE(dfu.dfuWriteElements(elements, {}));
        EXPECT_TRUE(dfu.dfuLeave());
        std::vector<std::string> lines;
        for (const auto& line : boot->dfuRequests()) {
            lines.push_back(std::regex_replace(line, std::regex(" [0-9]+ms$"), ""));
        }
        requests.push_back(lines);
    }
    return requests;
}

std::vector<std::shared_ptr<test::SimulatedDfuBootloader>> twoBootloaders() {
    test::DfuBootloaderSetup second;
    second.deviceAddress = 6;
    return {std::make_shared<test::SimulatedDfuBootloader>(),
            std::make_shared<test::SimulatedDfuBootloader>(second)};
}

TEST(LibusbUnderUmockdev, FlashesTwoIdenticalBootloadersEachAtItsOwnAddress) {
    const auto boots = twoBootloaders();
    for (const auto& boot : boots) {
        ASSERT_TRUE(bench->add(boot));
    }

    std::vector<std::vector<std::string>> requests;
    {
        DfuDevice dfu;
        const auto devices = dfu.findDfuDevices();
        ASSERT_EQ(devices.size(), 2u);
        std::set<std::string> places;
        for (const auto& device : devices) {
            places.insert(device.bus + "/" + device.addr);
            EXPECT_EQ(device.idVendor, 0x0483);
            EXPECT_EQ(device.idProduct, 0xDF11);
            EXPECT_EQ(device.dfuDescriptor,
                      (DfuFunctionalDescriptor{9, 0x21, 0x0B, 255, 2048, 0x011A, 4, 1}));
        }
        EXPECT_EQ(places, (std::set<std::string>{"1/5", "1/6"}));
        requests = flashAll(dfu, boots);
    }
    const auto elements = firmware();
    for (const auto& boot : boots) {
        for (const auto& e : elements) {
            EXPECT_EQ(boot->flash(e.addr, e.size), e.data);
        }
        EXPECT_EQ(boot->startAddress(), kFlash);
    }

    // The same flash through the simulated backend sends the same requests.
    auto backend = std::make_shared<test::SimulatedUsbBackend>();
    std::vector<std::shared_ptr<test::SimulatedDfuBootloader>> reference;
    reference.push_back(backend->attach());
    DfuDevice simulated(backend);
    const auto expected = flashAll(simulated, reference);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], expected.at(0));
    EXPECT_EQ(requests[1], expected.at(0));
}

} // namespace
} // namespace hc

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    auto bench = hc::test::UsbdevfsBench::create();
    if (!bench) {
        std::puts("umockdev cannot run here (the test needs its preload library): skipped");
        return hc::kSkipped;
    }
    hc::bench = bench.get();
    return RUN_ALL_TESTS();
}
