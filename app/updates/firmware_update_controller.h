#pragma once
// The firmware list of the updates page: the connected instruments with the firmware release the cloud
// offers them, the archive attached to each (picked from disk or downloaded), and the flash, which checks
// the archive, sends the instrument to its bootloader through the active connection service and starts
// the flash worker, whose messages come back as events for the entry at `currentIndex`.
#include <QCoro/QCoroTask>
#include <QPointer>
#include <optional>
#include <string>
#include <vector>

#include "app/base/process_status.h"
#include "app/base/state_controller.h"
#include "app/base/value.h"
#include "app/protocol/device_model.h"
#include "app/updates/bootloader_instruments.h"
#include "app/updates/firmware_update_worker.h"
#include "app/updates/update_manifest.h"

namespace hc {

class ConnectionService;
class ConnectionServiceHolder;
class SharedDeviceSet;

struct FirmwareUpdateEntry {
    DeviceModel device;
    std::string filePath;
    bool updateAvailable = false;
    ProcessStatus downloadStatus = ProcessStatus::initial;
    ProcessStatus updateStatus = ProcessStatus::initial;
    // -1 while the worker looks for the instrument in DFU mode, else the written part of the element.
    double progress = 0.0;
    std::optional<UpdateManifest> manifest;
    std::optional<FirmwareError> error;

    // A copy with the change applied; the copy has no error unless the change sets one.
    template <class Change> FirmwareUpdateEntry copied(Change&& change) const {
        FirmwareUpdateEntry next = *this;
        next.error.reset();
        std::forward<Change>(change)(next);
        return next;
    }

    auto fields() const {
        return tieFields(*this, device, filePath, updateAvailable, downloadStatus, updateStatus, progress,
                         manifest, error);
    }
    bool operator==(const FirmwareUpdateEntry&) const = default;
};

struct FirmwareUpdateState {
    std::vector<FirmwareUpdateEntry> entries;
    ProcessStatus status = ProcessStatus::initial;
    // Follows the entry when rows before it are removed.
    int currentIndex = 0;
    // A flash has been started and has not ended.
    bool busy = false;

    auto fields() const { return tieFields(*this, entries, status, currentIndex, busy); }
    bool operator==(const FirmwareUpdateState&) const = default;
};

struct SearchFirmwareUpdates {};
struct StartFirmwareUpdate {
    FirmwareUpdateEntry entry;
};
struct FirmwareUpdateProgress {
    int index = 0;
    ProcessStatus status = ProcessStatus::initial;
    double progress = 0.0;
};
struct FirmwareErrorSet {
    int index = 0;
    FirmwareError error = FirmwareError::noError;
};
struct FirmwareEntryRemoved {
    FirmwareUpdateEntry entry;
};
struct FirmwareFileSelected {
    std::string filePath;
    FirmwareUpdateEntry entry;
};
struct FirmwareFileCleared {
    FirmwareUpdateEntry entry;
};
// The context gives the catalog of the download's toast text.
struct DownloadFirmware {
    QPointer<QObject> context;
    FirmwareUpdateEntry entry;
};

// One entry per connected instrument whose model takes firmware updates, in the given order, with the
// latest release when it is newer than the installed one and has a download address. An instrument of
// no known model fails the whole search; a failed cloud read leaves that instrument without an update.
QCoro::Task<std::vector<FirmwareUpdateEntry>> searchFirmwareUpdates(std::vector<DeviceModel> devices);

class FirmwareUpdateController : public StateController<FirmwareUpdateState> {
public:
    FirmwareUpdateController(ConnectionServiceHolder& holder, SharedDeviceSet& devices,
                             QObject* parent = nullptr);
    ~FirmwareUpdateController() override;

    // Stops following the holder's active service.
    void close();

    // A message of the flash worker, for the entry of the instrument being flashed, wherever it stands now.
    void onWorkerMessage(const FirmwareWorkerMessage& message);

private:
    // The position of the instrument being flashed, or none.
    std::optional<int> flashingPosition() const;
    // Keeps (or drops) what the program must know of an instrument it sent to its bootloader, and tells
    // the process which instruments wait there without firmware.
    void keepBootloaderInstrument(const DeviceModel& device,
                                  const std::function<void(BootloaderInstrument&)>& change);
    void forgetBootloaderInstrument(const DeviceModel& device);
    void publishWaiting();
    // The kept instruments whose bootloader is attached now and that are not connected.
    std::vector<DeviceModel> instrumentsInBootloader(const std::vector<DeviceModel>& connected);
    // The entry's position in the list, or none.
    std::optional<int> positionOf(const FirmwareUpdateEntry& entry) const;
    // Replaces the entry at the position; a position that no longer exists is logged and ignored.
    void replaceAt(int index, const std::function<FirmwareUpdateEntry(const FirmwareUpdateEntry&)>& change,
                   const char* what);

    SharedDeviceSet& m_devices;
    std::shared_ptr<ConnectionService> m_service;
    // The instrument of the flash that runs or ran last: the worker's messages are its, however the
    // list changed meanwhile.
    std::optional<DeviceModel> m_flashing;
    QMetaObject::Connection m_subscription;
};

} // namespace hc
