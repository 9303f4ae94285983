#include "app/updates/firmware_update_worker.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "app/base/errors.h"
#include "app/base/log.h"
#include "app/updates/dfu_device.h"
#include "app/updates/dfuse_file.h"
#include "app/updates/release_download.h"

namespace hc {

// The receive end of a worker's replies, on the event loop's thread.
struct FirmwareReplyChannel {
    QPointer<QObject> context;
    FirmwareWorkerReply handler;
};

namespace {

std::mutex& factoryMutex() {
    static std::mutex mutex;
    return mutex;
}

UsbBackendFactory& backendFactory() {
    static UsbBackendFactory factory;
    return factory;
}

WorkerThreadStarter& threadStarter() {
    static WorkerThreadStarter starter;
    return starter;
}

// Where this thread's worker sends its formatted lines besides the console (the application log belongs
// to the UI thread, which appends them in order with the replies).
thread_local const std::function<void(const std::string&)>* tLogLine = nullptr;

void consoleLog(const char* label, const std::string& message) {
    const std::string line = formatLogLine(QDateTime::currentDateTime(), label, message);
    printToConsole(line);
    if (tLogLine && *tLogLine) {
        (*tLogLine)(line);
    }
}
void workerDebug(const std::string& message) {
    consoleLog("DEBUG", message);
}
void workerInfo(const std::string& message) {
    consoleLog("INFO", message);
}
void workerWarning(const std::string& message) {
    consoleLog("WARNING", message);
}
void workerError(const std::string& message) {
    consoleLog("ERROR", message);
}

std::string boolText(bool value) {
    return value ? "true" : "false";
}

// Whether every byte of the element lies in one of the layout's segments.
bool insideLayout(const DfuseElement& element, const std::vector<MemorySegment>& layout) {
    std::uint64_t at = element.addr;
    const std::uint64_t end = std::uint64_t(element.addr) + element.size;
    while (at < end) {
        const auto segment = std::find_if(layout.begin(), layout.end(), [at](const MemorySegment& s) {
            return s.size > 0 && at >= s.addr && at <= s.lastAddr;
        });
        if (segment == layout.end()) {
            return false;
        }
        at = segment->lastAddr + 1;
    }
    return true;
}

// The DFU devices attached now: those the file was made for, those of other ids that were already there
// before the instrument's switch, and those of other ids that came since.
struct DfuSearch {
    std::vector<DfuUsbDevice> matching;
    int othersBefore = 0;
    int othersNew = 0;
};

DfuSearch findMatching(DfuDevice& dfu, const DfuseFileIds& ids, const std::vector<DfuDevicePlace>& before) {
    DfuSearch search;
    for (const auto& device : dfu.findDfuDevices()) {
        if (dfuseIdsMatch(ids, device.idVendor, device.idProduct)) {
            search.matching.push_back(device);
            continue;
        }
        const bool old =
            std::find(before.begin(), before.end(), DfuDevicePlace{device.bus, device.addr}) != before.end();
        ++(old ? search.othersBefore : search.othersNew);
        workerInfo("Leaving DFU device alone, not the file's: vid=" + std::to_string(device.idVendor) +
                   " pid=" + std::to_string(device.idProduct) + (old ? " (attached before the switch)" : ""));
    }
    return search;
}

// How the flash of one device ended.
enum class DeviceFlash {
    flashed,
    // Refused before anything was erased: the file does not fit the device's flash.
    doesNotFit,
    // A step did not succeed.
    failed,
};

DeviceFlash flashDevice(DfuDevice& dfu, const DfuUsbDevice& device, const std::vector<DfuseElement>& elements,
                        const FirmwareWorkerReply& reply) {
    workerInfo("dev=" + toString(device) + " vid=" + std::to_string(device.idVendor) +
               " pid=" + std::to_string(device.idProduct) + " \n");
    const bool prepared = dfu.dfuPrepare(device);
    workerInfo("DFU prepare device = " + boolText(prepared));
    if (!prepared) {
        return DeviceFlash::failed;
    }
    const auto layout = dfu.readMemoryLayout();
    workerInfo(toString(layout));
    // Erasing for a file the flash cannot hold would leave the instrument without any firmware: it goes
    // back to the firmware it has.
    if (!layout.empty()) {
        for (const auto& element : elements) {
            if (!insideLayout(element, layout)) {
                workerError("Element " + std::to_string(element.num) + " at 0x" + hexText(element.addr) +
                            " of " + std::to_string(element.size) + " bytes lies outside the flash");
                const bool left = dfu.dfuLeave();
                workerInfo("DFU exit = " + boolText(left));
                if (!left) {
                    dfu.dfuClose();
                }
                return DeviceFlash::doesNotFit;
            }
        }
    }
    // From here on the instrument may hold no working firmware until the flash has ended.
    reply(std::string(kFirmwareWorkerErasing));
    const bool erased = dfu.dfuMassErase();
    workerInfo("DFU erase all memory = " + boolText(erased));
    if (!erased) {
        dfu.dfuClose();
        return DeviceFlash::failed;
    }
    const bool written = dfu.dfuWriteElements(
        elements, [&reply](std::uint32_t address, std::uint32_t offset, std::uint32_t size) {
            reply(size == 0 ? 1.0 : double(offset) / double(size));
            workerInfo("address=0x" + hexText(address) + " offset=" + std::to_string(offset) +
                       " size=" + std::to_string(size) + "\n");
        });
    workerInfo("DFU write elements = " + boolText(written));
    if (!written) {
        dfu.dfuClose();
        return DeviceFlash::failed;
    }
    const bool left = dfu.dfuLeave();
    workerInfo("DFU exit = " + boolText(left));
    if (!left) {
        dfu.dfuClose();
    }
    return left ? DeviceFlash::flashed : DeviceFlash::failed;
}

std::atomic<int>& searchIntervalMs() {
    static std::atomic<int> interval{static_cast<int>(kDfuSearchInterval.count())};
    return interval;
}

} // namespace

void firmwareUpdateWorkerMain(FirmwareWorkerStart start) {
    const auto logLine = std::move(start.logLine);
    tLogLine = &logLine;
    struct Detach {
        ~Detach() { tLogLine = nullptr; }
    } detach;
    workerDebug("Firmware update worker started");
    const FirmwareWorkerReply reply = std::move(start.reply);
    const Bytes file = std::move(start.file);
    const auto before = std::move(start.presentBefore);
    try {
        const std::span<const std::uint8_t> bytes(file);
        workerInfo("dfu crc32=" + hexText(dfuCrc32(bytes.first(bytes.size() < 4 ? 0 : bytes.size() - 4))));
        const auto elements = parseDfuseFile(bytes, [](const std::string& line) { workerInfo(line); });
        for (const auto& element : elements) {
            workerInfo("num=" + std::to_string(element.num) + " addr=" + hexText(element.addr) +
                       " size=" + std::to_string(element.size) + "\n");
        }
        if (std::all_of(elements.begin(), elements.end(),
                        [](const DfuseElement& e) { return e.size == 0; })) {
            workerError("Updating firmware failed: the file holds no byte to write");
            reply(FirmwareError::writingFailed);
            return;
        }
        const auto ids = dfuseFileIds(bytes);

        // The application log belongs to the UI thread: this thread's DFU host writes to the console.
        DfuDevice dfu(makeUsbBackend(), DfuLog{workerWarning, workerError});
        auto search = findMatching(dfu, ids, before);
        reply(-1.0);
        for (int attempt = 0; search.matching.empty() && attempt <= kDfuSearchRetries; ++attempt) {
            workerInfo("Try Nr.: " + std::to_string(attempt) + " from " + std::to_string(kDfuSearchRetries));
            search = findMatching(dfu, ids, before);
            std::this_thread::sleep_for(std::chrono::milliseconds(searchIntervalMs().load()));
        }
        // A device of other ids that came up after the switch is most likely the instrument itself, in a
        // bootloader the file was not made for.
        if (search.matching.empty() && search.othersNew > 0) {
            workerError("Updating firmware failed: the file is for USB devices " + hexText(ids.idVendor) +
                        ":" + hexText(ids.idProduct) + ", a DFU device with other ids appeared");
            reply(FirmwareError::wrongFile);
            return;
        }
        if (search.matching.empty()) {
            workerDebug("No DFU device for the file's USB ids " + hexText(ids.idVendor) + ":" +
                        hexText(ids.idProduct) + " appeared" +
                        (search.othersBefore > 0
                             ? " (only DFU devices attached before the switch are present)"
                             : "") +
                        ", the firmware update worker ends");
            reply(FirmwareError::noDfuDevice);
            return;
        }
        const auto& devices = search.matching;
        workerDebug("Found " + std::to_string(devices.size()) + " DFU devices");
        for (const auto& device : devices) {
            const DeviceFlash flashed = flashDevice(dfu, device, elements, reply);
            if (flashed == DeviceFlash::doesNotFit) {
                workerError("Updating firmware failed: the file does not fit the device's flash");
                reply(FirmwareError::wrongFile);
                return;
            }
            if (flashed == DeviceFlash::failed) {
                workerError("Updating firmware failed: a DFU step did not succeed");
                reply(FirmwareError::writingFailed);
                return;
            }
        }
        reply(std::string(kFirmwareWorkerFinished));
        workerInfo(std::string("\n") + kFirmwareWorkerFinished + "\n");
    } catch (const UsbAccessDenied& refused) {
        workerError("Updating firmware failed: " + describe(refused));
        reply(FirmwareError::noUsbAccess);
    } catch (...) {
        workerError("Updating firmware failed: " + describe(std::current_exception()));
        reply(FirmwareError::writingFailed);
    }
}

bool spawnFirmwareUpdateWorker(Bytes file, FirmwareWorkerReply handler, QObject* context,
                               std::vector<DfuDevicePlace> presentBefore) {
    auto channel = std::make_shared<FirmwareReplyChannel>(FirmwareReplyChannel{context, std::move(handler)});
    FirmwareDownloader::instance().keepReplyChannel(channel);
    // Each message is copied into a call queued on the application object; the handler runs there, on
    // the event loop's thread, while its context lives.
    FirmwareWorkerReply send = [channel](const FirmwareWorkerMessage& message) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [channel, message] {
                if (channel->context) {
                    channel->handler(message);
                }
            },
            Qt::QueuedConnection);
    };
    // Queued on the same object as the replies: the log file reads in the order things happened.
    auto logLine = [](const std::string& line) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [line] { appendLogLine(line); }, Qt::QueuedConnection);
    };
    const std::size_t size = file.size();
    auto body = [start = FirmwareWorkerStart{std::move(send), std::move(file), std::move(presentBefore),
                                             std::move(logLine)}]() mutable {
        firmwareUpdateWorkerMain(std::move(start));
    };
    try {
        if (threadStarter()) {
            threadStarter()(std::move(body));
        } else {
            std::thread(std::move(body)).detach();
        }
    } catch (const std::exception& error) {
        logError("Failed to start the firmware update worker: " + describe(error));
        return false;
    }
    logDebug("Firmware update worker started with " + std::to_string(size) + " bytes");
    return true;
}

void setUsbBackendFactory(UsbBackendFactory factory) {
    std::lock_guard lock(factoryMutex());
    backendFactory() = std::move(factory);
}

std::shared_ptr<UsbBackend> makeUsbBackend() {
    UsbBackendFactory factory;
    {
        std::lock_guard lock(factoryMutex());
        factory = backendFactory();
    }
    return factory ? factory() : makeLibUsbBackend();
}

void setDfuSearchIntervalForTests(std::optional<std::chrono::milliseconds> interval) {
    searchIntervalMs() = static_cast<int>(interval.value_or(kDfuSearchInterval).count());
}

void setWorkerThreadStarterForTests(WorkerThreadStarter starter) {
    threadStarter() = std::move(starter);
}

} // namespace hc
