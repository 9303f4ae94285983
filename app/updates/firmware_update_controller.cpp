/*
 * Turns the events of the updates page into changes of the firmware list, with the slow work in
 * free coroutines whose failures the handlers receive as outcomes. A flash runs in a fixed order:
 * prepareFlash checks the archive and brings the instrument towards its bootloader, the instrument
 * is recorded, and the worker gets the file. Worker messages enter through onWorkerMessage and
 * return as progress and error events, and a progress event whose status is not loading clears
 * `busy`. The recorded instruments live outside the list state, so a later search can list one
 * that still waits in its bootloader, and FlashActivity is told both of a running flash and of
 * erased instruments.
 */
#include "app/updates/firmware_update_controller.h"

#include <algorithm>

#include "app/base/errors.h"
#include "app/base/log.h"
#include "app/base/outcome.h"
#include "app/cloud/cloud_services.h"
#include "app/l10n/localization_scope.h"
#include "app/link/connection_service_holder.h"
#include "app/link/serial_connection_service.h"
#include "app/link/shared_device_set.h"
#include "app/protocol/startup_assets.h"
#include "app/updates/dfu_device.h"
#include "app/updates/dfuse_file.h"
#include "app/updates/firmware_archive.h"
#include "app/updates/flash_activity.h"
#include "app/updates/release_download.h"

namespace hc {
namespace {

// Passed with the log entry when reading a release fails during a search.
constexpr const char* kFirmwareLabel = "firmware_updater";

// The entry with the latest release when it is newer than the installed one and can be downloaded.
QCoro::Task<FirmwareUpdateEntry> withRelease(FirmwareUpdateEntry entry) {
    auto readingInstalled = installedFirmwareRelease(entry.device.name(), entry.device.firmware());
    const std::optional<UpdateManifest> installed = co_await std::move(readingInstalled);
    auto readingLatest = latestFirmwareRelease(entry.device.name());
    const UpdateManifest latest = co_await std::move(readingLatest);
    // An installed release that could not be determined counts as older, so the latest one is
    // offered. With installed build 120, a latest build of 120 or 119 leaves the entry as it was,
    // and 121 goes on to the download check.
    if (installed && installed->build >= latest.build) {
        co_return entry;
    }
    if (latest.mirror.empty()) {
        co_return entry;
    }
    // The offer is built from the device alone, so file path, statuses, progress and error start
    // at their defaults instead of being carried over from the given entry.
    FirmwareUpdateEntry offered{entry.device.copyWith(std::nullopt, true)};
    offered.updateAvailable = true;
    offered.manifest = latest;
    co_return offered;
}

// Only the serial service can send an instrument to its bootloader.
QCoro::Task<> sendToBootloader(std::shared_ptr<ConnectionService> service, DeviceModel device) {
    // The cast gives null both for a service of another kind and for no service at all, so one
    // check covers both. The shared pointers in this coroutine keep the service alive until the
    // switch has ended.
    auto serial = std::dynamic_pointer_cast<SerialConnectionService>(service);
    if (!serial) {
        throw AppException("The active connection service cannot switch an instrument to DFU mode");
    }
    auto switching = serial->switchToDfu(std::move(device));
    co_await std::move(switching);
}

// Why a flash could not start, as the entry's error shows it.
class FlashNotStarted : public AppException {
public:
    FlashNotStarted(FirmwareError error, std::string message)
        : AppException(std::move(message)), m_error(error) {}
    FirmwareError error() const { return m_error; }

private:
    FirmwareError m_error;
};

// The DFU devices attached now, a failed search told apart from a refused open.
std::vector<DfuUsbDevice> dfuDevicesNow(DfuDevice& dfu) {
    // Handlers are tried in order, so the refused access has to stay ahead of the general Failure.
    // Both leave as FlashNotStarted, which carries the error the row will show.
    try {
        return dfu.findDfuDevices();
    } catch (const UsbAccessDenied& refused) {
        throw FlashNotStarted(FirmwareError::noUsbAccess, refused.message());
    } catch (const Failure& failure) {
        throw FlashNotStarted(FirmwareError::noDfuDevice,
                              "Looking for DFU devices failed: " + failure.textForm());
    }
}

// What prepareFlash hands to the start handler: the file and the earlier places go to the worker,
// the ids into the record kept of the instrument.
struct PreparedFlash {
    Bytes file;
    DfuseFileIds ids;
    // DFU devices of other ids that were attached before the switch: not the instrument.
    std::vector<DfuDevicePlace> presentBefore;
};

// The DfuSe file of the entry's archive, once the archive proved to be for the instrument's model and the
// file fit to be flashed, and the instrument is in DFU mode or on its way there.
QCoro::Task<PreparedFlash> prepareFlash(FirmwareUpdateEntry entry,
                                        std::shared_ptr<ConnectionService> service) {
    // Refers to the coroutine's own copy of the entry, so it stays valid across the suspension
    // below even if the list changes meanwhile.
    const DeviceModel& device = entry.device;
    logDebug("Starting firmware update for device: " + device.name());
    const auto model = deviceFromName(device.name());
    if (!model) {
        throw FlashNotStarted(FirmwareError::wrongFile, "Unknown instrument model: " + device.name());
    }
    // Everything about the file is checked before the instrument is touched: a file found bad only in the
    // bootloader would leave the instrument there for nothing.
    PreparedFlash prepared;
    DfuseFileIds ids;
    // Every Failure raised in this block is reported as wrongFile, and nothing has been sent to
    // the instrument yet. The ids are read only after the file passed its check, and the bytes are
    // moved out last because both earlier steps still need them.
    try {
        std::optional<Bytes> firmware = getDfuFirmware(entry.filePath, displayName(*model));
        // No value means the image has no model section. That is refused like a mismatch, because
        // nothing then shows that the archive belongs to this instrument.
        if (!firmware) {
            throw AppException("The firmware archive names no instrument model: " + entry.filePath);
        }
        checkDfuseFile(*firmware);
        ids = dfuseFileIds(*firmware);
        prepared.ids = ids;
        prepared.file = std::move(*firmware);
    } catch (const Failure& failure) {
        throw FlashNotStarted(FirmwareError::wrongFile, failure.message());
    }
    DfuDevice dfu(makeUsbBackend());
    const auto forTheFile = [&ids](const DfuUsbDevice& found) {
        return dfuseIdsMatch(ids, found.idVendor, found.idProduct);
    };
    const auto present = dfuDevicesNow(dfu);
    // none_of is true for an empty list, so having no device and having only foreign ones both
    // lead to the switch. With two devices attached that do not match, both places are remembered;
    // if one matches, the whole branch is skipped, no switch is sent and presentBefore stays
    // empty.
    if (std::none_of(present.begin(), present.end(), forTheFile)) {
        // Another DFU device attached (the file's instrument, still running, is not one yet) needs the
        // switch as much as none; it is not the instrument when it shows up later.
        for (const auto& other : present) {
            prepared.presentBefore.push_back({other.bus, other.addr});
        }
        logDebug(present.empty() ? std::string("No DFU devices found, switching to DFU mode")
                                 : "No DFU device for this file found (" + std::to_string(present.size()) +
                                       " DFU device(s) with other ids attached), switching to DFU mode");
        auto switchingTask = sendToBootloader(std::move(service), device);
        auto switching = awaitOutcome(std::move(switchingTask));
        const auto switched = co_await std::move(switching);
        // After a switch the worker's retries give the instrument time to appear in DFU mode.
        if (!switched) {
            logDebug("ignoring error in switching to DFU " + describe(switched.failure()));
            // A failed switch call does not settle the matter, since the instrument may be in DFU
            // mode all the same. Only a second search without a matching device stops the flash;
            // if one is found, the error stays in the log and the flash goes on.
            const auto again = dfuDevicesNow(dfu);
            if (std::none_of(again.begin(), again.end(), forTheFile)) {
                const std::string message =
                    "No DFU devices found after switching to DFU mode for device: " + device.name();
                logError(message);
                throw FlashNotStarted(FirmwareError::noDfuDevice, message);
            }
        }
    }
    co_return prepared;
}

// The entry's error for a flash that did not start.
FirmwareError notStartedError(const std::exception_ptr& failure) {
    // Rethrowing is the way to look at the type behind an exception_ptr, which must not be null
    // here. FlashNotStarted brings its own error, and everything else falls back to wrongFile.
    try {
        std::rethrow_exception(failure);
    } catch (const FlashNotStarted& notStarted) {
        return notStarted.error();
    } catch (...) {
        return FirmwareError::wrongFile;
    }
}

// Takes the entry by value, so the manifest stays valid while the download runs. As a coroutine it
// delivers the missing manifest as a failure when awaited, so the caller handles it like a failed
// download.
QCoro::Task<std::filesystem::path> downloadArchive(FirmwareUpdateEntry entry, QString toastText) {
    if (!entry.manifest) {
        throw AppException("No firmware release to download for " + entry.device.name());
    }
    auto downloading =
        FirmwareDownloader::instance().downloadFirmware(entry.device.name(), *entry.manifest, toastText);
    co_return co_await std::move(downloading);
}

// The catalog's text of the screen that asked; the English one when that screen has gone.
QString downloadToastText(const QObject* context) {
    try {
        return localizationsOf(context).downloadingUpdate();
    } catch (const StateError&) {
        return QStringLiteral("Downloading update");
    }
}

} // namespace

// Devices are read one after another, which keeps the result in the order given. The unknown model
// throws out of the coroutine and discards the entries gathered so far, whereas a failed release
// read is caught per device.
QCoro::Task<std::vector<FirmwareUpdateEntry>> searchFirmwareUpdates(std::vector<DeviceModel> devices) {
    std::vector<FirmwareUpdateEntry> entries;
    for (const auto& device : devices) {
        const auto model = deviceFromName(device.name());
        if (!model) {
            throw AppException("Unknown instrument model: " + device.name());
        }
        const auto& updatable = firmwareUpdateModels();
        // A known model that takes no firmware updates is skipped silently and gets no row, unlike
        // an unknown one.
        if (std::find(updatable.begin(), updatable.end(), *model) == updatable.end()) {
            continue;
        }
        const FirmwareUpdateEntry entry{device};
        // Without a cloud there are no releases to read; a picked archive can still be flashed.
        if (!cloudAvailable()) {
            entries.push_back(entry);
            continue;
        }
        auto readingTask = withRelease(entry);
        auto reading = awaitOutcome(std::move(readingTask));
        const auto read = co_await std::move(reading);
        if (read) {
            entries.push_back(*read);
        } else {
            logError("Failed to read firmware version info from firebase: " + describe(read.failure()),
                     nullptr, kFirmwareLabel);
            entries.push_back(entry);
        }
    }
    co_return entries;
}

// Keeps a reference to the device set, which must outlive the controller; the holder is needed
// only for its signal and its current service.
FirmwareUpdateController::FirmwareUpdateController(ConnectionServiceHolder& holder, SharedDeviceSet& devices,
                                                   QObject* parent)
    : StateController<FirmwareUpdateState>(FirmwareUpdateState{}, parent), m_devices(devices) {
    m_subscription =
        connect(&holder, &ConnectionServiceHolder::services, this,
                [this](std::shared_ptr<ConnectionService> service) { m_service = std::move(service); });
    // Connecting does not deliver a value by itself, so the service active now is read directly;
    // otherwise a flash before the next signal would have none.
    m_service = holder.activeService();
    // The process learns of every flash, so its own update does not end it under one.
    connect(this, &StateControllerBase::stateChanged, this,
            [this] { FlashActivity::instance().set(this, state().busy); });
    // Instruments left erased by an earlier run hold the process as well.
    publishWaiting();

    on<SearchFirmwareUpdates>([this](SearchFirmwareUpdates) -> Handler {
        // A new list while a flash runs would put the worker's messages on another instrument's row.
        if (state().busy) {
            logInfo("Search for firmware updates ignored while a flash runs");
            co_return;
        }
        update([](FirmwareUpdateState& s) { s.status = ProcessStatus::loading; });
        // An instrument waiting in its bootloader is no connected instrument, yet only its row can flash
        // it.
        auto devices = m_devices.devices();
        // Instruments that are also connected are left out of this result, so appending it to the
        // connected ones does not list an instrument twice.
        const auto waiting = instrumentsInBootloader(devices);
        devices.insert(devices.end(), waiting.begin(), waiting.end());
        auto searchTask = searchFirmwareUpdates(devices);
        auto searching = awaitOutcome(std::move(searchTask));
        const auto found = co_await std::move(searching);
        if (found) {
            // The whole list is replaced, so archives attached to the earlier rows are gone after
            // a successful search. After a failed one the earlier rows remain.
            update([&](FirmwareUpdateState& s) {
                s.entries = *found;
                s.status = ProcessStatus::success;
            });
        } else {
            logError("Searching for device update " + describe(found.failure()));
            update([](FirmwareUpdateState& s) { s.status = ProcessStatus::failure; });
        }
        // Success and failure are passing states: a search goes from loading to one of them and
        // then straight back to initial, so an observer has to react to the change itself.
        update([](FirmwareUpdateState& s) { s.status = ProcessStatus::initial; });
    });

    on<StartFirmwareUpdate>([this](StartFirmwareUpdate event) -> Handler {
        const auto position = positionOf(event.entry);
        if (!position) {
            logError("Firmware update for an instrument that is no longer listed: " +
                     event.entry.device.name());
            co_return;
        }
        int index = *position;
        // Must be set before the preparation: flashingPosition and onWorkerMessage find the row
        // through this device, not through the index, which can shift.
        m_flashing = event.entry.device;
        update([index](FirmwareUpdateState& s) {
            s.busy = true;
            s.currentIndex = index;
        });
        add(FirmwareUpdateProgress{index, ProcessStatus::loading, 0.0});
        auto preparingTask = prepareFlash(event.entry, m_service);
        auto preparing = awaitOutcome(std::move(preparingTask));
        const auto prepared = co_await std::move(preparing);
        // Rows before it may have gone meanwhile.
        index = flashingPosition().value_or(-1);
        if (!prepared) {
            logError(describe(prepared.failure()));
            // The failed status goes before the error. Its handler uses copied(), which drops any
            // error, so an error set first would be wiped again.
            add(FirmwareUpdateProgress{index, ProcessStatus::failure, 0.0});
            add(FirmwareErrorSet{index, notStartedError(prepared.failure())});
            update([](FirmwareUpdateState& s) { s.busy = false; });
            co_return;
        }
        // From here on the instrument is in its bootloader or on its way there.
        keepBootloaderInstrument(event.entry.device, [&prepared](BootloaderInstrument& kept) {
            kept.idVendor = prepared->ids.idVendor;
            kept.idProduct = prepared->ids.idProduct;
        });
        // A started worker outlasts this handler, so `busy` stays true when the handler returns. A
        // later worker message ends the flash through its finished or error progress event.
        const bool started = spawnFirmwareUpdateWorker(
            prepared->file, [this](const FirmwareWorkerMessage& message) { onWorkerMessage(message); }, this,
            prepared->presentBefore);
        // Without a worker nothing would ever end the flash.
        if (!started) {
            add(FirmwareUpdateProgress{index, ProcessStatus::failure, 0.0});
            add(FirmwareErrorSet{index, FirmwareError::writingFailed});
        }
    });

    // Each progress event also removes the row's error, because copied() starts without one.
    on<FirmwareUpdateProgress>([this](FirmwareUpdateProgress event) -> Handler {
        replaceAt(
            event.index,
            [&event](const FirmwareUpdateEntry& entry) {
                return entry.copied([&event](FirmwareUpdateEntry& e) {
                    e.updateStatus = event.status;
                    e.progress = event.progress;
                });
            },
            "Flash progress");
        // Stands outside the index check of replaceAt, so the end of a flash clears `busy` even
        // when its row is no longer in the list.
        if (event.status != ProcessStatus::loading) {
            update([](FirmwareUpdateState& s) { s.busy = false; });
        }
        co_return;
    });

    // Changes the error only; the failed status comes from the progress event that was added
    // before it.
    on<FirmwareErrorSet>([this](FirmwareErrorSet event) -> Handler {
        replaceAt(
            event.index,
            [&event](const FirmwareUpdateEntry& entry) {
                return entry.copied([&event](FirmwareUpdateEntry& e) { e.error = event.error; });
            },
            "Flash error");
        co_return;
    });

    on<FirmwareEntryRemoved>([this](FirmwareEntryRemoved event) -> Handler {
        if (const auto position = positionOf(event.entry)) {
            update([index = *position](FirmwareUpdateState& s) {
                s.entries.erase(s.entries.begin() + index);
                // With currentIndex 2, removing row 0 makes it 1, so it still points at the same
                // entry. Removing row 2 or a later one leaves it at 2.
                if (index < s.currentIndex) {
                    --s.currentIndex;
                }
            });
        }
        co_return;
    });

    // A newly picked archive also clears the row's old error through copied(), while the statuses
    // stay as they were.
    on<FirmwareFileSelected>([this](FirmwareFileSelected event) -> Handler {
        if (const auto position = positionOf(event.entry)) {
            replaceAt(
                *position,
                [&event](const FirmwareUpdateEntry& entry) {
                    return entry.copied([&event](FirmwareUpdateEntry& e) { e.filePath = event.filePath; });
                },
                "File selection");
        }
        co_return;
    });

    on<FirmwareFileCleared>([this](FirmwareFileCleared event) -> Handler {
        if (const auto position = positionOf(event.entry)) {
            replaceAt(
                *position,
                [](const FirmwareUpdateEntry& entry) {
                    // The release manifest and updateAvailable survive, so the same release can be
                    // downloaded again. The error is set to noError explicitly, which makes the
                    // field hold a value instead of being empty as after a plain copied().
                    return entry.copied([](FirmwareUpdateEntry& e) {
                        e.filePath.clear();
                        e.error = FirmwareError::noError;
                        e.downloadStatus = ProcessStatus::initial;
                        e.updateStatus = ProcessStatus::initial;
                    });
                },
                "File removal");
        }
        co_return;
    });

    on<DownloadFirmware>([this](DownloadFirmware event) -> Handler {
        const auto position = positionOf(event.entry);
        if (!position) {
            co_return;
        }
        // The event's entry equals the listed row at this point, since positionOf compares all
        // fields. This copy has no error and is the base for both the success and the failure
        // entry below.
        const auto loading =
            event.entry.copied([](FirmwareUpdateEntry& e) { e.downloadStatus = ProcessStatus::loading; });
        replaceAt(
            *position, [&loading](const FirmwareUpdateEntry&) { return loading; }, "Download");
        // Fetched before the download suspends. The context is a QPointer, so a destroyed screen
        // gives null here and not a dangling pointer.
        const QString toastText = downloadToastText(event.context.data());
        auto downloadTask = downloadArchive(loading, toastText);
        auto downloading = awaitOutcome(std::move(downloadTask));
        const auto downloaded = co_await std::move(downloading);
        FirmwareUpdateEntry next;
        if (downloaded) {
            next = loading.copied([&downloaded](FirmwareUpdateEntry& e) {
                e.filePath = downloaded->string();
                e.downloadStatus = ProcessStatus::success;
            });
        } else {
            logError("Failed to download firmware file: " + describe(downloaded.failure()));
            next = loading.copied([](FirmwareUpdateEntry& e) { e.downloadStatus = ProcessStatus::failure; });
        }
        replaceAt(
            *position, [&next](const FirmwareUpdateEntry&) { return next; }, "Download");
    });
}

// Withdraws both reports made under this controller's address, so the process is not held on
// behalf of an object that is gone. The kept records are not touched, and the next controller
// publishes them again when constructed.
FirmwareUpdateController::~FirmwareUpdateController() {
    FlashActivity::instance().set(this, false);
    FlashActivity::instance().setWaiting(this, {});
    close();
}

// The last service received stays in m_service. Calling this twice does no harm, as the destructor
// does after an explicit close, because Qt merely returns false for a connection already cut.
void FirmwareUpdateController::close() {
    disconnect(m_subscription);
}

// Sorts the message by the type it holds: a number is progress, a text is a stage, a FirmwareError
// ends the flash. On an error the bootloader record is deliberately left in place, so the next
// search can list the instrument again for another attempt. Texts other than the two stages
// compared here are only logged.
void FirmwareUpdateController::onWorkerMessage(const FirmwareWorkerMessage& message) {
    const auto position = flashingPosition();
    if (!position || !m_flashing) {
        logInfo("Message from the firmware update worker for an instrument no longer listed ignored");
        return;
    }
    const int index = *position;
    if (const auto* fraction = std::get_if<double>(&message)) {
        add(FirmwareUpdateProgress{index, ProcessStatus::loading, *fraction});
    } else if (const auto* text = std::get_if<std::string>(&message)) {
        logInfo("Message from the firmware update worker: " + *text);
        if (*text == kFirmwareWorkerErasing) {
            // From here until the finished message the instrument counts as one without firmware,
            // and publishWaiting names it to the process.
            keepBootloaderInstrument(*m_flashing, [](BootloaderInstrument& kept) { kept.erased = true; });
        } else if (*text == kFirmwareWorkerFinished) {
            forgetBootloaderInstrument(*m_flashing);
            add(FirmwareUpdateProgress{index, ProcessStatus::success, 1.0});
        }
    } else if (const auto* error = std::get_if<FirmwareError>(&message)) {
        logInfo("Message from the firmware update worker: " + textForm(*error));
        // Same order as in the start handler: the progress event clears the error field, so the
        // error has to follow it.
        add(FirmwareUpdateProgress{index, ProcessStatus::failure, 0.0});
        add(FirmwareErrorSet{index, *error});
    }
}

// Compares devices and not whole entries as positionOf does, because status and progress of the
// row change during the flash and a saved entry would soon stop matching.
std::optional<int> FirmwareUpdateController::flashingPosition() const {
    if (!m_flashing) {
        return std::nullopt;
    }
    const auto& entries = state().entries;
    const auto found = std::find_if(entries.begin(), entries.end(), [this](const FirmwareUpdateEntry& e) {
        return isSameDevice(e.device, *m_flashing);
    });
    if (found == entries.end()) {
        return std::nullopt;
    }
    return static_cast<int>(found - entries.begin());
}

// Reads the stored records, changes the one of this device or a new one, and writes all of them
// back. An existing record keeps whatever the change does not set: a retry after an interrupted
// flash updates the ids and leaves `erased` true.
void FirmwareUpdateController::keepBootloaderInstrument(
    const DeviceModel& device, const std::function<void(BootloaderInstrument&)>& change) {
    auto kept = readBootloaderInstruments();
    auto found = std::find_if(kept.begin(), kept.end(), [&device](const BootloaderInstrument& k) {
        return isSameDevice(k.device, device);
    });
    if (found == kept.end()) {
        kept.push_back(BootloaderInstrument{resetDeviceFlags(device)});
        // push_back may move the vector's storage and invalidate the old iterator, so it is taken
        // anew before the change is applied.
        found = kept.end() - 1;
    }
    change(*found);
    writeBootloaderInstruments(kept);
    publishWaiting();
}

// Storage is written only if a record was removed, but the waiting list is published either way,
// so the process ends up with the stored state.
void FirmwareUpdateController::forgetBootloaderInstrument(const DeviceModel& device) {
    auto kept = readBootloaderInstruments();
    const auto removed = std::erase_if(
        kept, [&device](const BootloaderInstrument& k) { return isSameDevice(k.device, device); });
    if (removed > 0) {
        writeBootloaderInstruments(kept);
    }
    publishWaiting();
}

// Sends the full list of names on each call. Instruments recorded but not marked as erased are
// left out, since they still have their firmware.
void FirmwareUpdateController::publishWaiting() {
    std::vector<std::string> erased;
    for (const auto& kept : readBootloaderInstruments()) {
        if (kept.erased) {
            erased.push_back(kept.device.name());
        }
    }
    FlashActivity::instance().setWaiting(this, std::move(erased));
}

// First drops the records of instruments that are connected again, then keeps those whose ids
// match an attached DFU device. Matching goes by ids alone, so two records with equal ids are both
// returned when one such device is attached.
std::vector<DeviceModel>
FirmwareUpdateController::instrumentsInBootloader(const std::vector<DeviceModel>& connected) {
    auto kept = readBootloaderInstruments();
    // A connected instrument runs its firmware: it has left its bootloader.
    const auto running = std::erase_if(kept, [&connected](const BootloaderInstrument& k) {
        return std::any_of(connected.begin(), connected.end(),
                           [&k](const DeviceModel& d) { return isSameDevice(d, k.device); });
    });
    if (running > 0) {
        writeBootloaderInstruments(kept);
        publishWaiting();
    }
    // With nothing recorded, the USB search is spared altogether.
    if (kept.empty()) {
        return {};
    }
    std::vector<DfuUsbDevice> present;
    // A failed USB search is logged and gives an empty result, so the connected instruments are
    // still listed.
    try {
        DfuDevice dfu(makeUsbBackend());
        present = dfu.findDfuDevices();
    } catch (const std::exception& error) {
        logError("Looking for instruments in their bootloader failed: " + describe(error));
        return {};
    }
    std::vector<DeviceModel> waiting;
    for (const auto& k : kept) {
        const DfuseFileIds ids{k.idVendor, k.idProduct};
        if (std::any_of(present.begin(), present.end(), [&ids](const DfuUsbDevice& found) {
                return dfuseIdsMatch(ids, found.idVendor, found.idProduct);
            })) {
            logInfo("Listing " + k.device.name() + ", which waits in its bootloader");
            waiting.push_back(k.device);
        }
    }
    return waiting;
}

// Matches on every field, so the event must carry the row exactly as it is now. An entry captured
// before the row got its filePath, for example, is not found.
std::optional<int> FirmwareUpdateController::positionOf(const FirmwareUpdateEntry& entry) const {
    const auto& entries = state().entries;
    const auto found = std::find(entries.begin(), entries.end(), entry);
    if (found == entries.end()) {
        return std::nullopt;
    }
    return static_cast<int>(found - entries.begin());
}

void FirmwareUpdateController::replaceAt(
    int index, const std::function<FirmwareUpdateEntry(const FirmwareUpdateEntry&)>& change,
    const char* what) {
    // The range is checked before the cast, since -1 as size_t would become a huge index. In a
    // list of three, 0 to 2 pass, while -1 and 3 are logged and dropped.
    if (index < 0 || index >= static_cast<int>(state().entries.size())) {
        logInfo(std::string(what) + " for entry " + std::to_string(index) +
                " ignored: the list has no such entry");
        return;
    }
    update([&](FirmwareUpdateState& s) {
        // The change reads the current row and returns a new value, which is complete before it is
        // assigned over that row.
        s.entries[static_cast<std::size_t>(index)] = change(s.entries[static_cast<std::size_t>(index)]);
    });
}

} // namespace hc
