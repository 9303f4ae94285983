// Each serial family's exchanges through the simulated port, with the instrument's replies taken from
// the input: identification, connect, the live read, the bootloader jump and eject run once with the
// replies arriving in 1-byte pieces and once in 64-byte pieces. Nothing may crash or hang, and when the
// 1-byte run used every byte of every reply, both runs send the same requests and end the same way.
#include <QCoreApplication>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "app/base/errors.h"
#include "app/drivers/driver_families.h"
#include "app/protocol/device_model.h"
#include "plugins/plugin_registry.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/fake_serial_ports.h"

namespace hc {
namespace {

const std::string kPort = "/dev/ttyFUZZ0";

// Answers every request with the next reply of its script, and stays silent once the script is used.
class ScriptedInstrument : public test::InstrumentSimulator {
public:
    explicit ScriptedInstrument(std::vector<Bytes> replies) : m_replies(std::move(replies)) {}
    std::optional<Bytes> answer(const Bytes& frame) override {
        std::lock_guard lock(m_mutex);
        m_frames.push_back(frame);
        if (m_next >= m_replies.size()) {
            return std::nullopt;
        }
        return m_replies[m_next++];
    }
    std::vector<Bytes> frames() const {
        std::lock_guard lock(m_mutex);
        return m_frames;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Bytes> m_replies;
    std::size_t m_next = 0;
    std::vector<Bytes> m_frames;
};

// In the order they run: identification connects and ejects by itself, so a live read after it needs
// the connect that follows.
enum Operation : std::uint8_t {
    kDeviceInfo = 1,
    kConnect = 2,
    kLiveRead = 4,
    kSwitchToDfu = 8,
    kEject = 16,
};

std::string hex(const Bytes& bytes) {
    std::string text;
    char buffer[4];
    for (auto byte : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02x", byte);
        text += buffer;
    }
    return text;
}

// Values as their bits: a reply may carry NaN. The timestamp is the time of reading and is left out.
std::string sampleText(const MeasurementValues& sample) {
    std::string text;
    char buffer[32];
    for (double value : sample.values) {
        std::snprintf(buffer, sizeof buffer, "%a ", value);
        text += buffer;
    }
    for (auto state : sample.states) {
        text += std::to_string(sampleErrorCode(state)) + " ";
    }
    return text;
}

// Each step's result as text. Free functions, not lambdas: a coroutine lambda's captures die with the
// lambda object while its frame may still run.
QCoro::Task<std::string> connectStep(std::shared_ptr<DeviceDriver> driver) {
    auto task = driver->connect();
    co_return (co_await std::move(task)) ? "true" : "false";
}
QCoro::Task<std::string> deviceInfoStep(std::shared_ptr<DeviceDriver> driver) {
    auto task = driver->getDeviceInfo();
    const DeviceInfo info = co_await std::move(task);
    co_return info.textForm();
}
QCoro::Task<std::string> liveReadStep(std::shared_ptr<DeviceDriver> driver) {
    auto task = driver->getMeasurementValues();
    const MeasurementValues sample = co_await std::move(task);
    co_return sampleText(sample);
}
QCoro::Task<std::string> switchToDfuStep(std::shared_ptr<DeviceDriver> driver) {
    auto task = driver->switchToDfu();
    co_await std::move(task);
    co_return "done";
}
QCoro::Task<std::string> ejectStep(std::shared_ptr<DeviceDriver> driver) {
    auto task = driver->eject();
    co_return (co_await std::move(task)) ? "true" : "false";
}

QCoro::Task<> runOperations(std::shared_ptr<DeviceDriver> driver, std::uint8_t operations, std::string* log) {
    using Step = QCoro::Task<std::string> (*)(std::shared_ptr<DeviceDriver>);
    const struct {
        Operation operation;
        const char* name;
        Step step;
    } steps[] = {
        {kDeviceInfo, "getDeviceInfo", &deviceInfoStep},
        {kConnect, "connect", &connectStep},
        {kLiveRead, "getMeasurementValues", &liveReadStep},
        {kSwitchToDfu, "switchToDfu", &switchToDfuStep},
        {kEject, "eject", &ejectStep},
    };
    for (const auto& step : steps) {
        if ((operations & step.operation) == 0) {
            continue;
        }
        try {
            auto task = step.step(driver);
            const std::string result = co_await std::move(task);
            *log += std::string(step.name) + ": " + result + "\n";
        } catch (const std::exception& e) {
            *log += std::string(step.name) + " failed: " + fuzz::describeFailure(e) + "\n";
        }
    }
    *log += std::string("transaction open: ") + (driver->transactionActive() ? "yes" : "no") + "\n";
}

struct Run {
    std::string log;
    std::size_t undeliveredBytes = 0;
};

Run runWith(Device device, std::uint8_t operations, const std::vector<Bytes>& replies,
            test::Delivery delivery) {
    auto ports = test::FakeSerialPorts::install();
    auto& port = ports->addPort(kPort);
    auto instrument = std::make_shared<ScriptedInstrument>(replies);
    port.simulator = instrument;
    port.delivery = delivery;
    // Any bytes may come: a reply that never completes ends with the line's silence.
    port.readsUntilSilence = true;
    Run run;
    {
        auto driver = createDriver(device, kPort);
        fuzz::runToEnd(runOperations(driver, operations, &run.log));
    }
    // Chunks posted after a reply was complete are counted when their events run.
    for (int pass = 0; pass < 4; ++pass) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    for (const auto& frame : instrument->frames()) {
        run.log += "request " + hex(frame) + "\n";
    }
    run.undeliveredBytes = port.undeliveredBytes;
    PluginRegistry::instance().clear();
    return run;
}

std::vector<Device> serialDevices() {
    std::vector<Device> devices;
    for (const Device device : enumValues<Device>()) {
        if (deviceFamily(device).isSerial()) {
            devices.push_back(device);
        }
    }
    return devices;
}

} // namespace
} // namespace hc

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hc::fuzz::initialise();
    return 0;
}

// Input: the model (the first byte, modulo the number of serial models), the operations (a bit each:
// identification, connect, live read, bootloader jump, eject), then the replies, each a 16-bit
// little-endian length and that many bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace hc;
    static const std::vector<Device> devices = serialDevices();
    fuzz::InputReader input(data, size);
    const Device device = devices[input.byte() % devices.size()];
    const std::uint8_t operations = input.byte();
    std::vector<Bytes> replies;
    while (input.remaining() > 0 && replies.size() < 16) {
        const std::size_t length = input.u16();
        replies.push_back(input.take(length));
    }
    const Run bytewise = runWith(device, operations, replies, test::Delivery::bytes1);
    const Run blocks = runWith(device, operations, replies, test::Delivery::bytes64);
    if (bytewise.undeliveredBytes == 0) {
        fuzz::require(
            bytewise.log == blocks.log, "1-byte and 64-byte pieces of the same replies end the same way",
            displayName(device) + "\n1-byte pieces:\n" + bytewise.log + "64-byte pieces:\n" + blocks.log);
    }
    return 0;
}
