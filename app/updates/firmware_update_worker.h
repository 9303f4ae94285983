#pragma once
// The flash worker: a thread of its own with its own DFU host, started with a copy of the DfuSe file. It
// checks and parses the file, waits for the instrument to appear in DFU mode, flashes it and reports
// back: fractions of the element being written (-1.0 while it looks for the instrument), a
// `FirmwareError` (noDfuDevice, also when only DFU devices that were attached before the instrument's
// switch are present; wrongFile when a DFU device with other USB ids appeared or the file does not fit
// the bootloader's flash, which it then leaves unerased; noUsbAccess when the bootloader may not be
// opened; writingFailed), "Erasing" just before the erase, or "Finished". Its replies reach the event loop as
// queued calls, in order. Its log lines go to the console and, in order with the replies, to the
// application log.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/base/byte_io.h"
#include "app/base/enum_names.h"
#include "app/updates/usb_backend.h"

class QObject;

namespace hc {

// noUsbAccess: the system refused to open the bootloader (no permission on the USB device).
HC_ENUM(FirmwareError, noDfuDevice, noError, writingFailed, wrongFile, noUsbAccess)

// The text that ends a successful flash.
inline constexpr const char* kFirmwareWorkerFinished = "Finished";
// The text sent just before the instrument's flash is erased: from then on it holds no working firmware
// until "Finished".
inline constexpr const char* kFirmwareWorkerErasing = "Erasing";
// After the first search for the instrument in DFU mode: up to this many attempts more, each a search
// followed by the interval.
inline constexpr int kDfuSearchRetries = 10;
inline constexpr std::chrono::milliseconds kDfuSearchInterval{200};

using FirmwareWorkerMessage = std::variant<double, FirmwareError, std::string>;
using FirmwareWorkerReply = std::function<void(const FirmwareWorkerMessage&)>;

// A DFU device by its place on the bus.
struct DfuDevicePlace {
    std::string bus;
    std::string addr;
    bool operator==(const DfuDevicePlace&) const = default;
};

// Everything that crosses into the worker: where it replies, the file, the DFU devices of other ids that
// were attached before the instrument was sent to its bootloader (they are not the instrument), and where
// its formatted log lines go besides the console (none: the console only).
struct FirmwareWorkerStart {
    FirmwareWorkerReply reply;
    Bytes file;
    std::vector<DfuDevicePlace> presentBefore;
    std::function<void(const std::string& line)> logLine;
};

// The worker's body; blocks until its last message has been sent.
void firmwareUpdateWorkerMain(FirmwareWorkerStart start);

// Starts the worker on a thread of its own; its messages reach the handler on the event loop, as long as
// `context` lives. False when the thread could not be started (nothing is sent then).
bool spawnFirmwareUpdateWorker(Bytes file, FirmwareWorkerReply handler, QObject* context,
                               std::vector<DfuDevicePlace> presentBefore = {});

// Where DFU hosts reach USB: libusb by default; tests put simulated bootloaders there. Each call gives the
// backend of one DFU host.
using UsbBackendFactory = std::function<std::shared_ptr<UsbBackend>()>;
void setUsbBackendFactory(UsbBackendFactory factory);
std::shared_ptr<UsbBackend> makeUsbBackend();

// How the worker's thread is started (tests: a starter that fails). None: a detached std::thread.
using WorkerThreadStarter = std::function<void(std::function<void()> body)>;
void setWorkerThreadStarterForTests(WorkerThreadStarter starter);
// The pause between two searches for the instrument in DFU mode (none: the usual one).
void setDfuSearchIntervalForTests(std::optional<std::chrono::milliseconds> interval);

} // namespace hc
