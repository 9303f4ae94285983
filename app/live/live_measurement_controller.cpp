/*
 * Holds the list of recordings and runs the live one, which is the last entry. The constructor
 * binds events to handlers; the slow ones await a store, an export or the connection service and
 * then find their recording again by uuid, because the list may have changed meanwhile. A new
 * recording is appended, gets its channels and starts polling; its samples arrive in onLiveValues
 * and enter the state as LiveDataPointAdded events. Stopping or failing leads to a save in the
 * local database. As the live handlers act on the last entry, a running recording must be stopped
 * before another is appended.
 */
#include "app/live/live_measurement_controller.h"

#include <algorithm>
#include <map>
#include <unordered_set>

#include <cmath>
#include <limits>

#include "app/base/errors.h"
#include "app/base/launch.h"
#include "app/base/log.h"
#include "app/base/outcome.h"
#include "app/base/text_forms.h"
#include "app/drivers/force_conversions.h"
#include "app/link/connection_service_holder.h"
#include "app/link/serial_connection_service.h"
#include "app/protocol/device_protocol_session.h"
#include "app/records/channel_units.h"
#include "app/records/display_units.h"
#include "app/records/local_database.h"
#include "app/records/measurement_repositories.h"
#include "app/records/worker_thread.h"

namespace hc {

namespace {

using Measurements = LiveMeasurementController::Measurements;

// The pointer leads into the given list, so it must not be kept across a change to that list. Null
// means the uuid is not there.
LiveMeasurementModel* findByUuid(Measurements& list, const std::string& uuid) {
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& m) { return m.uuid == uuid; });
    return it == list.end() ? nullptr : &*it;
}

// Toggling 3 in [1, 3] gives [1], and toggling it again gives [1, 3]. A value is added only when
// absent, so this never creates duplicates.
template <class T> void toggleIn(std::vector<T>& list, const T& value) {
    auto it = std::find(list.begin(), list.end(), value);
    if (it != list.end()) {
        list.erase(it);
    } else {
        list.push_back(value);
    }
}

// Gives the local store's tasks the same type as the cloud's, so that onStoreAction can await
// either in one place. The bool is dropped, while an exception still reaches the awaiter.
QCoro::Task<> ignoringResult(QCoro::Task<bool> task) {
    co_await std::move(task);
}

bool nameContains(const DeviceModel& device, const char* displayName) {
    return device.name().find(displayName) != std::string::npos;
}

// Decides two things that belong together: whether createLiveChannels reads a gravity, and whether
// convertForceGaugeLiveValue converts the samples with it.
bool isForceGauge(const DeviceModel& device) {
    return nameContains(device, "Norvell-Brio Q") || nameContains(device, "Halden Calder");
}

// Local first; a cloud recording of a uuid already there marks that entry, any other is appended.
Measurements mergeStored(Measurements local, const Measurements& cloud) {
    // Local [A, B] and cloud [B, C] give A, B marked as in the cloud, and C. The local copy of B
    // is the one kept; C is taken over just as the cloud repository delivered it.
    Measurements merged = std::move(local);
    for (const auto& recording : cloud) {
        if (auto* entry = findByUuid(merged, recording.uuid)) {
            entry->inCloud = true;
        } else {
            merged.push_back(recording);
        }
    }
    return merged;
}

} // namespace

LiveMeasurementController::LiveMeasurementController(CloudMeasurementsRepository& cloudMeasurements,
                                                     ConnectionServiceHolder& holder,
                                                     LocalDatabase& localDatabase,
                                                     ExportService& exportService,
                                                     LocalMeasurementsRepository& localMeasurements,
                                                     QObject* parent)
    : StateController<LiveMeasurementState>(LiveMeasurementState{}, parent),
      m_cloudMeasurements(cloudMeasurements), m_localDatabase(localDatabase), m_exportService(exportService),
      m_localMeasurements(localMeasurements), m_activeService(holder.activeService()) {
    // Only the pointer is swapped when the holder announces another service. Coroutines that took
    // their own copy of the shared pointer go on with the old service and keep it alive until they
    // finish.
    m_holderSubscription =
        connect(&holder, &ConnectionServiceHolder::services, this,
                [this](std::shared_ptr<ConnectionService> service) { m_activeService = std::move(service); });

    on<LiveDataPointAdded>([this](LiveDataPointAdded event) -> Handler {
        convertForceGaugeLiveValue(std::move(event.channels));
        co_return;
    });
    on<LiveDataCleared>([this](LiveDataCleared) -> Handler {
        update([&](LiveMeasurementState& s) {
            if (s.measurements.empty()) {
                return;
            }
            auto& last = s.measurements.back();
            for (auto& channel : last.channels) {
                if (readByWorker(channel.points())) {
                    // An export still reads these points: the recording starts a list of its own.
                    channel.data = std::make_shared<std::vector<RecordDataPoint>>();
                } else {
                    // Nobody else reads this list, so it is emptied in place. Copies of the
                    // channel that share the pointer see it empty too.
                    channel.data->clear();
                }
            }
            // Numbering starts again at 1, matching the emptied lists; the next sample's points
            // carry 1 and the counter then moves to 2.
            last.dataPointNumber = 1;
        });
        co_return;
    });
    on<LiveMeasurementFailed>([this](LiveMeasurementFailed) { return onLiveMeasurementError(); });
    on<LiveStatusChanged>([this](LiveStatusChanged event) -> Handler {
        update([&](LiveMeasurementState& s) {
            if (!s.measurements.empty()) {
                s.measurements.back().liveStatus = event.status;
            }
        });
        co_return;
    });
    // The position comes from outside and may be out of date, so one beyond the list changes
    // nothing. The list holds the hidden channels: the first toggle hides a channel, the second
    // shows it.
    on<MeasurementChannelToggled>([this](MeasurementChannelToggled event) -> Handler {
        update([&](LiveMeasurementState& s) {
            if (event.position >= 0 && static_cast<std::size_t>(event.position) < s.measurements.size()) {
                toggleIn(s.measurements[static_cast<std::size_t>(event.position)].hiddenChannels,
                         event.channelPosition);
            }
        });
        co_return;
    });
    on<MeasurementViewToggled>([this](MeasurementViewToggled event) -> Handler {
        update([&](LiveMeasurementState& s) {
            if (event.position >= 0 && static_cast<std::size_t>(event.position) < s.measurements.size()) {
                toggleIn(s.measurements[static_cast<std::size_t>(event.position)].hiddenViews, event.view);
            }
        });
        co_return;
    });
    on<MeasurementExpansionToggled>([this](MeasurementExpansionToggled event) -> Handler {
        updateEntry(event.measurement.uuid, [](LiveMeasurementModel& m) { m.isExpanded = !m.isExpanded; });
        co_return;
    });
    on<MeasurementAdded>(
        [this](MeasurementAdded event) { return onCreateLiveChannels(std::move(event.measurement)); });
    on<NewMeasurementPromptChanged>([this](NewMeasurementPromptChanged event) -> Handler {
        update([&](LiveMeasurementState& s) { s.newMeasurementPrompt = event.prompt; });
        co_return;
    });
    on<MeasurementRemoved>(
        [this](MeasurementRemoved event) { return onRemoveMeasurement(std::move(event.measurement)); });
    on<MeasurementExportRequested>([this](MeasurementExportRequested event) {
        return onExportMeasurement(std::move(event.context), std::move(event.request),
                                   std::move(event.measurement));
    });
    on<ChartPauseChanged>([this](ChartPauseChanged event) -> Handler {
        // Both fields change in one update, so no state is published with the new flag and the old
        // pause point.
        update([&](LiveMeasurementState& s) {
            s.pausedAtPoint = event.pausedAtPoint;
            s.chartPaused = event.chartPaused;
        });
        co_return;
    });
    on<MeasurementsLoadRequested>([this](MeasurementsLoadRequested) { return onLoadMeasurements(); });
    on<SaveMeasurementToCloud>([this](SaveMeasurementToCloud event) {
        return onStoreAction(std::move(event.measurement), StoreAction::saveCloud);
    });
    on<DeleteMeasurementFromCloud>([this](DeleteMeasurementFromCloud event) {
        return onStoreAction(std::move(event.measurement), StoreAction::deleteCloud);
    });
    on<SaveMeasurementToLocalDatabase>([this](SaveMeasurementToLocalDatabase event) {
        return onStoreAction(std::move(event.measurement), StoreAction::saveLocal);
    });
    on<DeleteMeasurementFromLocalDatabase>([this](DeleteMeasurementFromLocalDatabase event) {
        return onStoreAction(std::move(event.measurement), StoreAction::deleteLocal);
    });
}

LiveMeasurementController::~LiveMeasurementController() {
    close();
}

// Ends the holder's updates before the members they write to are destroyed. The destructor calls
// it as well; a second call finds the connection already gone.
void LiveMeasurementController::close() {
    disconnect(m_holderSubscription);
}

// The change is skipped when the recording is no longer in the list, which lets handlers call this
// after an await without checking whether it was removed.
template <class Change>
void LiveMeasurementController::updateEntry(const std::string& uuid, Change&& change) {
    update([&](LiveMeasurementState& s) {
        if (auto* entry = findByUuid(s.measurements, uuid)) {
            change(*entry);
        }
    });
}

// The list is taken by value and returned, so callers move the state's list through it without
// copying. An unknown uuid returns the list unchanged.
Measurements LiveMeasurementController::withLocalDatabaseFlag(Measurements list, const std::string& uuid,
                                                              bool flag) {
    if (auto* entry = findByUuid(list, uuid)) {
        entry->inLocalDatabase = flag;
        entry->saveStatus = ProcessStatus::success;
    }
    return list;
}

Measurements LiveMeasurementController::withCloudFlag(Measurements list, const std::string& uuid, bool flag) {
    if (auto* entry = findByUuid(list, uuid)) {
        entry->inCloud = flag;
        entry->saveStatus = ProcessStatus::success;
    }
    return list;
}

// An error type is written only when one is given, so a switch to loading keeps the type of an
// earlier failure; readers have to look at the status first.
Measurements LiveMeasurementController::withSaveStatus(Measurements list, const std::string& uuid,
                                                       ProcessStatus status,
                                                       std::optional<ErrorType> errorType) {
    if (auto* entry = findByUuid(list, uuid)) {
        entry->saveStatus = status;
        if (errorType) {
            entry->errorType = errorType;
        }
    }
    return list;
}

LiveMeasurementController::Handler LiveMeasurementController::onLoadMeasurements() {
    // Reads can overlap, so they are counted. With two running, the first to finish lowers the
    // count to 1 and readingStored stays true; the second lowers it to 0 and clears the flag.
    ++m_readsRunning;
    update([](LiveMeasurementState& s) { s.readingStored = true; });
    // Every way out of this handler after a store answered has to run this exactly once, or
    // readingStored would stay true or turn false too early.
    const auto readDone = [this](LiveMeasurementState& s) {
        --m_readsRunning;
        s.readingStored = m_readsRunning > 0;
    };
    auto readingLocal = awaitOutcome(m_localMeasurements.readLocalMeasurements());
    const auto local = co_await std::move(readingLocal);
    if (!local) {
        logError("Failed to load measurements from local database and cloud: " + describe(local.failure()));
        update(readDone);
        co_return;
    }
    // The cloud is read only after the local read succeeded, and the list is filled only when both
    // did: a cloud failure leaves the state's recordings as they were, without the local ones just
    // read.
    auto readingCloud = awaitOutcome(m_cloudMeasurements.readCloudMeasurements());
    const auto cloud = co_await std::move(readingCloud);
    if (!cloud) {
        logError("Failed to load measurements from local database and cloud: " + describe(cloud.failure()));
        update(readDone);
        co_return;
    }
    // Recordings added while the stores were read stay, after the stored ones and in their order.
    Measurements stored = mergeStored(*local, *cloud);
    update([&](LiveMeasurementState& s) {
        readDone(s);
        // The uuids are taken now, not before the reads, so recordings added in the meantime
        // count. With stored [A, C] and a state of [C, D] the result is [A, C, D], and C is the
        // state's copy with its current status and points.
        std::unordered_set<std::string> current;
        for (const auto& m : s.measurements) {
            current.insert(m.uuid);
        }
        Measurements merged;
        for (auto& m : stored) {
            if (current.count(m.uuid) == 0) {
                merged.push_back(std::move(m));
            }
        }
        // The state's own recordings must go last: the live handlers take the last entry for the
        // running one, and a stored recording behind it would receive its samples.
        merged.insert(merged.end(), s.measurements.begin(), s.measurements.end());
        s.measurements = std::move(merged);
    });
}

LiveMeasurementController::Handler LiveMeasurementController::onStoreAction(LiveMeasurementModel measurement,
                                                                            StoreAction action) {
    struct Row {
        const char* failureText;
        ErrorType errorType;
    };
    // Every StoreAction needs a row here; at() throws for one without.
    static const std::map<StoreAction, Row> rows = {
        {StoreAction::saveLocal,
         {"Failed to save measurement to local database: ", ErrorType::databaseSavingError}},
        {StoreAction::deleteLocal,
         {"Failed to delete measurement from local database: ", ErrorType::databaseDeletingError}},
        {StoreAction::saveCloud, {"Failed to save measurement to cloud: ", ErrorType::cloudSavingError}},
        {StoreAction::deleteCloud,
         {"Failed to delete measurement from cloud: ", ErrorType::cloudDeletingError}},
    };
    const Row& row = rows.at(action);
    const std::string uuid = measurement.uuid;
    update([&](LiveMeasurementState& s) {
        s.measurements = withSaveStatus(std::move(s.measurements), uuid, ProcessStatus::loading);
    });

    // This lambda is not a coroutine: it only picks the task and returns it, so its captures by
    // reference are done with before anything is awaited. The measurement itself lives in the
    // handler's frame and outlasts the await.
    auto operation = [&]() -> QCoro::Task<> {
        switch (action) {
        case StoreAction::saveLocal:
            return ignoringResult(m_localMeasurements.saveMeasurement(measurement));
        case StoreAction::deleteLocal:
            return ignoringResult(m_localMeasurements.deleteMeasurement(measurement));
        case StoreAction::saveCloud:
            return m_cloudMeasurements.saveMeasurement(measurement);
        // Leaves the switch for the return below it, so that every path of the lambda returns a
        // task.
        case StoreAction::deleteCloud:
            break;
        }
        return m_cloudMeasurements.deleteMeasurement(measurement);
    }();
    auto running = awaitOutcome(std::move(operation));
    const auto outcome = co_await std::move(running);

    // On failure the flags for local database and cloud keep their values; only the save status
    // and error type change.
    if (!outcome) {
        logError(row.failureText + describe(outcome.failure()));
        update([&](LiveMeasurementState& s) {
            s.measurements =
                withSaveStatus(std::move(s.measurements), uuid, ProcessStatus::failure, row.errorType);
        });
        co_return;
    }
    // The comparison with the save action supplies the new flag: true after a save, false after a
    // delete.
    update([&](LiveMeasurementState& s) {
        switch (action) {
        case StoreAction::saveLocal:
        case StoreAction::deleteLocal:
            s.measurements =
                withLocalDatabaseFlag(std::move(s.measurements), uuid, action == StoreAction::saveLocal);
            break;
        case StoreAction::saveCloud:
        case StoreAction::deleteCloud:
            s.measurements = withCloudFlag(std::move(s.measurements), uuid, action == StoreAction::saveCloud);
            break;
        }
    });
}

LiveMeasurementController::Handler
LiveMeasurementController::onExportMeasurement(ExportContext context, ExportRequest request,
                                               LiveMeasurementModel measurement) {
    const std::string uuid = measurement.uuid;
    updateEntry(uuid, [](LiveMeasurementModel& m) { m.exportingMeasurement = ProcessStatus::loading; });
    auto exporting = awaitOutcome(m_exportService.runExport(std::move(request), std::move(context)));
    const auto outcome = co_await std::move(exporting);
    if (!outcome) {
        logError("Failed to export data: " + describe(outcome.failure()));
    }
    // A failed export is logged but does not end the handler early, because the entry would
    // otherwise stay in loading.
    const ProcessStatus status = outcome ? ProcessStatus::success : ProcessStatus::failure;
    updateEntry(uuid, [&](LiveMeasurementModel& m) { m.exportingMeasurement = status; });
}

LiveMeasurementController::Handler
LiveMeasurementController::onRemoveMeasurement(LiveMeasurementModel measurement) {
    const std::string uuid = measurement.uuid;
    // A copy, because `entry` points into it and is still needed for the device when polling has
    // to be stopped; a pointer into the live state could dangle after a change.
    Measurements current = state().measurements;
    const LiveMeasurementModel* entry = findByUuid(current, uuid);
    if (entry == nullptr) {
        co_return;
    }
    if (entry->liveStatus == LiveMeasurementStatus::active) {
        // Holding the shared pointer here keeps the service alive until its stop has finished,
        // even if the holder switches to another one.
        std::shared_ptr<ConnectionService> service = m_activeService;
        auto stopping = service->stopLiveMeasurement(entry->selectedDevice);
        co_await std::move(stopping);
    }
    // Comes after the stop, so the entry still exists while its last samples may arrive. Erasing
    // by uuid works even if positions have shifted since.
    update([&](LiveMeasurementState& s) {
        std::erase_if(s.measurements, [&](const auto& m) { return m.uuid == uuid; });
    });
}

LiveMeasurementController::Handler
LiveMeasurementController::onCreateLiveChannels(LiveMeasurementModel recording) {
    if (!state().measurements.empty()) {
        // The previous recording has to be stopped before the new one is appended, because
        // stopLivePolling finishes and saves whatever entry is last.
        if (state().measurements.back().liveStatus == LiveMeasurementStatus::active) {
            auto stopping = stopLivePolling();
            co_await std::move(stopping);
        }
        update([](LiveMeasurementState& s) {
            for (auto& m : s.measurements) {
                m.isExpanded = false;
            }
        });
    }
    const std::string uuid = recording.uuid;
    // Appended before its channels exist, so the recording is in the state while the device is
    // being asked. A failure below marks this entry instead of removing it.
    update([&](LiveMeasurementState& s) { s.measurements.push_back(recording); });

    auto creating = awaitOutcome(createLiveChannels(recording));
    const auto created = co_await std::move(creating);
    if (!created) {
        logError("Channels could not be created: " + describe(created.failure()));
        updateEntry(uuid, [](LiveMeasurementModel& m) { m.setupStatus = ProcessStatus::failure; });
        co_return;
    }
    updateEntry(uuid, [&](LiveMeasurementModel& m) {
        m.channels = *created;
        m.setupStatus = ProcessStatus::success;
    });
    // During the await the recording may have been removed or another one appended. Toggling then
    // would act on a different entry, so polling starts only if this one is still last.
    if (!state().measurements.empty() && state().measurements.back().uuid == uuid) {
        launch(toggleLiveMeasurement(), "Failed to start live measurement");
    }
}

QCoro::Task<std::vector<ChannelModel>>
LiveMeasurementController::createLiveChannels(LiveMeasurementModel recording) {
    // The steps below pass the service by reference across several awaits; this copy keeps it
    // alive and makes all of them use the same one.
    const std::shared_ptr<ConnectionService> service = m_activeService;
    const DeviceModel device = recording.selectedDevice;
    const ChannelSetup& setup = selectChannelSetup(device);
    auto creating = createRecordChannels(setup, device, *service, device.numberOfChannels());
    std::vector<ChannelModel> channels = co_await std::move(creating);
    if (!isForceGauge(device)) {
        co_return channels;
    }
    if (channels.empty()) {
        throw StateError("The force gauge has no channel");
    }
    // The weight unit can be read only through the serial service, so a force gauge on any other
    // connection ends here. What is thrown in this method reaches onCreateLiveChannels as a failed
    // outcome and sets the setup status to failure.
    auto* serial = dynamic_cast<SerialConnectionService*>(service.get());
    if (serial == nullptr) {
        throw NotImplementedError();
    }
    auto readingUnit = serial->getWeightUnit(device);
    const std::string unit = co_await std::move(readingUnit);
    auto readingSettings = channelSettingsOf(device, device.numberOfChannels(), *service, unit);
    const ChannelSettingsObject settings = co_await std::move(readingSettings);
    const auto* gravity = std::get_if<GravitySetting>(&settings);
    // Without a gravity the instrument did not answer; converting with it would give infinite values.
    if (gravity == nullptr || !(gravity->gravityValue > 0)) {
        // The negated comparison also refuses a NaN, which a test for <= 0 would let through. The
        // message carries the value if one was read: a gravity of 0 appears as " (0.000000)".
        throw StateError("The force gauge reported no gravity" +
                         (gravity ? " (" + std::to_string(gravity->gravityValue) + ")" : std::string()));
    }
    // The gravity goes to the last channel because convertForceGaugeLiveValue looks for it there
    // and converts only that channel.
    channels.back().gravity = *gravity;
    co_return channels;
}

// Starts a recording that has not begun and otherwise goes through stopLivePolling, so a finished
// recording is not started again. It is finished and saved once more, without a call to the
// service.
QCoro::Task<> LiveMeasurementController::toggleLiveMeasurement() {
    if (state().measurements.empty()) {
        co_return;
    }
    const LiveMeasurementModel& last = state().measurements.back();
    if (last.liveStatus == LiveMeasurementStatus::notStarted) {
        // Without channels there is nothing to poll into.
        if (last.setupStatus == ProcessStatus::success) {
            startLivePolling();
        }
        co_return;
    }
    auto stopping = stopLivePolling();
    co_await std::move(stopping);
}

// The list must not be empty. The recording is copied because runLiveStart outlives this call; if
// the start fails, that coroutine reports it through LiveMeasurementFailed, which takes back the
// active status set here.
void LiveMeasurementController::startLivePolling() {
    const LiveMeasurementModel recording = state().measurements.back();
    add(LiveStatusChanged{LiveMeasurementStatus::active});
    launch(runLiveStart(m_activeService, recording), "Failed to start live measurement");
}

QCoro::Task<> LiveMeasurementController::runLiveStart(std::shared_ptr<ConnectionService> service,
                                                      LiveMeasurementModel recording) {
    const auto alive = lifetime();
    const std::int64_t periodMs = recording.readingInterval.intervalMs;
    // The lambda captures nothing and gets everything as parameters, since a coroutine copies its
    // parameters into its frame while captures would die with the temporary lambda. Wrapping it in
    // awaitOutcome gives a refused period and a failed start the same path below.
    auto starting = awaitOutcome([](std::shared_ptr<ConnectionService> on, LiveMeasurementModel measurement,
                                    LiveMeasurementController* controller,
                                    std::weak_ptr<const void> owner) -> QCoro::Task<> {
        const std::int64_t period = measurement.readingInterval.intervalMs;
        // Checked while still 64 bits wide, as the cast to int further down could change a larger
        // number. A period of 0 is refused, and with a 32-bit int so is 2147483648, one more than
        // the maximum.
        if (period < 1 || period > std::numeric_limits<int>::max()) {
            throw RangeError("The polling period of " + std::to_string(period) + " ms is outside 1 to " +
                             std::to_string(std::numeric_limits<int>::max()) + " ms");
        }
        // The service keeps these callbacks and may call them after the controller is gone, so
        // each tests the lifetime token before touching the raw pointer.
        auto onValues = [controller, owner](const MeasurementValues& sample) {
            if (!owner.expired()) {
                controller->onLiveValues(sample);
            }
        };
        auto onFailure = [controller, owner] {
            if (!owner.expired()) {
                controller->add(LiveMeasurementFailed{});
            }
        };
        auto start = on->startLiveMeasurement(onValues, onFailure, measurement.selectedDevice,
                                              static_cast<int>(period));
        co_await std::move(start);
    }(std::move(service), recording, this, alive));
    const auto started = co_await std::move(starting);
    // The token is tested before any member is used, because the controller may have been
    // destroyed during the await.
    if (started || alive.expired()) {
        co_return;
    }
    logError("Failed to start live measurement: " + describe(started.failure()) + " (period " +
             std::to_string(periodMs) + " ms)");
    const auto& list = state().measurements;
    // LiveMeasurementFailed acts on the last entry, so it is sent only while that is still the
    // recording whose start failed. Otherwise the failure would end a newer one.
    if (!list.empty() && list.back().uuid == recording.uuid) {
        add(LiveMeasurementFailed{});
    }
}

QCoro::Task<> LiveMeasurementController::stopLivePolling() {
    if (state().measurements.empty()) {
        co_return;
    }
    const auto alive = lifetime();
    // Copied before the finished status is sent, because the test below needs the status from
    // before the stop to know whether the device is being polled.
    const LiveMeasurementModel last = state().measurements.back();
    add(LiveStatusChanged{LiveMeasurementStatus::finished});
    if (last.liveStatus == LiveMeasurementStatus::active) {
        const std::shared_ptr<ConnectionService> service = m_activeService;
        auto stopping = service->stopLiveMeasurement(last.selectedDevice);
        co_await std::move(stopping);
        if (alive.expired()) {
            co_return;
        }
    }
    // Read again after the stop rather than taken from the copy above, so that the save gets the
    // entry as it now stands. A recording removed in the meantime is not found and not saved.
    Measurements current = state().measurements;
    if (const auto* entry = findByUuid(current, last.uuid)) {
        add(SaveMeasurementToLocalDatabase{*entry});
    }
}

void LiveMeasurementController::onLiveValues(const MeasurementValues& sample) {
    if (state().measurements.empty()) {
        return;
    }
    const LiveMeasurementModel& current = state().measurements.back();
    // One time for the whole sample, so the points of all channels line up; it is this computer's
    // clock, not the timestamp in the sample.
    const DateTime now = DateTime::now();
    const bool flowMeter = nameContains(current.selectedDevice, "Norvell-Riva");
    // These copies still share their point lists with the state through channel.data, unless a
    // list is replaced below because an export reads it. The event carries the copies back, and
    // with them any replaced list.
    std::vector<ChannelModel> channels = current.channels;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        ChannelModel& channel = channels[i];
        // The points an export reads stay as they are; the new point goes to a list of the recording's own.
        detachFromWorkers(channel.data);
        // Every channel gets a point even when the sample is short, which keeps the lists equally
        // long. With three channels and two values, the third gets NaN, and also the unknown error
        // if its state is missing.
        double value = std::numeric_limits<double>::quiet_NaN();
        if (i < sample.values.size()) {
            // Flow meters are converted here, channel by channel; force gauges keep the raw value
            // until convertForceGaugeLiveValue handles the event.
            value = flowMeter ? convertToChannelUnit(sample.values[i], channel) : sample.values[i];
        }
        const SampleError error = i < sample.states.size() ? sample.states[i] : SampleError::unknown;
        channel.data->push_back({now, value, error, current.dataPointNumber, false});
    }
    add(LiveDataPointAdded{std::move(channels)});
}

void LiveMeasurementController::convertForceGaugeLiveValue(std::vector<ChannelModel> channels) {
    update([&](LiveMeasurementState& s) {
        if (s.measurements.empty()) {
            return;
        }
        LiveMeasurementModel& last = s.measurements.back();
        // Only the newest point of the last channel is converted, since older ones were converted
        // when they arrived. Running this twice for one sample would convert the value twice.
        // Without a gravity the value stays as read.
        if (isForceGauge(last.selectedDevice) && !channels.empty()) {
            const ChannelModel& channel = channels.back();
            if (!channel.data->empty() && channel.gravity) {
                RecordDataPoint& point = channel.data->back();
                // The driver reads newtons from firmware 2 on and kilograms before.
                const double gravity = channel.gravity->gravityValue;
                point.value = firmwareMajorVersion(last.selectedDevice.firmware()) >= 2
                                  ? convertForceFromNewton(channel.unit, point.value, gravity)
                                  : convertForceFromKg(channel.unit, point.value, gravity);
            }
        }
        // The move has to follow the conversion, which works through a reference into `channels`.
        // The counter goes up once per sample, not per channel, so points of one sample share a
        // number.
        last.channels = std::move(channels);
        last.dataPointNumber += 1;
    });
}

LiveMeasurementController::Handler LiveMeasurementController::onLiveMeasurementError() {
    if (state().measurements.empty()) {
        co_return;
    }
    // This snapshot is saved through the database directly, not through the save event, so the
    // entry's save status is not touched.
    const LiveMeasurementModel before = state().measurements.back();
    auto saving = awaitOutcome(m_localDatabase.saveDocument(before, LocalCollection::LiveMeasurements));
    const auto saved = co_await std::move(saving);
    if (!saved) {
        logError("Failed to save measurement to local database: " + describe(saved.failure()));
    }
    // Runs whether or not the save worked. The finished status keeps toggleLiveMeasurement from
    // starting this recording again.
    updateEntry(before.uuid, [](LiveMeasurementModel& m) {
        m.liveStatus = LiveMeasurementStatus::finished;
        m.setupStatus = ProcessStatus::failure;
    });
}

// Gives three lines, time, channels and errors, the first being for example "time=1000". It lists
// the values as the sample holds them, before any unit conversion.
std::string describeSample(const MeasurementValues& sample) {
    return "time=" + std::to_string(sample.timestamp) + "\nchannels=" + numberList(sample.values) +
           "\nerrors=" + bracketedList(sample.states, [](SampleError e) { return textForm(e); });
}

} // namespace hc
