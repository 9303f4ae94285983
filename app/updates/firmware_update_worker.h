#pragma once
// The flash worker: a thread of its own with its own DFU host, started with a copy of the DfuSe file. It
// checks and parses the file, waits for the instrument to appear in DFU mode, flashes it and reports
// back: fractions of the element being written (-1.0 while it looks for the instrument), a
// `FirmwareError` (noDfuDevice; wrongFile when DFU devices appeared but none has the file's USB ids;
// writingFailed), or "Finished". Its replies reach the event loop as queued calls, in order. Its log
// lines have the application log's form but go to the console only.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "app/base/byte_io.h"
#include "app/base/enum_names.h"
#include "app/updates/usb_backend.h"

class QObject;

namespace hc {

HC_ENUM(FirmwareError, noDfuDevice, noError, writingFailed, wrongFile)

// The text that ends a successful flash.
inline constexpr const char* kFirmwareWorkerFinished = "Finished";
// After the first search for the instrument in DFU mode: up to this many attempts more, each a search
// followed by the interval.
inline constexpr int kDfuSearchRetries = 10;
inline constexpr std::chrono::milliseconds kDfuSearchInterval{200};

using FirmwareWorkerMessage = std::variant<double, FirmwareError, std::string>;
using FirmwareWorkerReply = std::function<void(const FirmwareWorkerMessage&)>;

// Everything that crosses into the worker: where it replies, and the file.
struct FirmwareWorkerStart {
    FirmwareWorkerReply reply;
    Bytes file;
};

// The worker's body; blocks until its last message has been sent.
void firmwareUpdateWorkerMain(FirmwareWorkerStart start);

// Starts the worker on a thread of its own; its messages reach the handler on the event loop, as long as
// `context` lives. False when the thread could not be started (nothing is sent then).
bool spawnFirmwareUpdateWorker(Bytes file, FirmwareWorkerReply handler, QObject* context);

// Where DFU hosts reach USB: libusb by default; tests put simulated bootloaders there. Each call gives the
// backend of one DFU host.
using UsbBackendFactory = std::function<std::shared_ptr<UsbBackend>()>;
void setUsbBackendFactory(UsbBackendFactory factory);
std::shared_ptr<UsbBackend> makeUsbBackend();

// How the worker's thread is started (tests: a starter that fails). None: a detached std::thread.
using WorkerThreadStarter = std::function<void(std::function<void()> body)>;
void setWorkerThreadStarterForTests(WorkerThreadStarter starter);

} // namespace hc
