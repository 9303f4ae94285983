#pragma once
// The application-wide holder of live recordings: those made since start-up and those read from the
// local database and the cloud, the newest last. The last entry is the current recording, on which
// live values, clearing and stopping act. Handlers that wait find their recording again by uuid when
// they resume and change only their own fields on the entry as it is then; a recording removed
// meanwhile is left alone.
#include <QMetaObject>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/base/state_controller.h"
#include "app/base/value.h"
#include "app/link/connection_service.h"
#include "app/records/export_service.h"
#include "app/records/live_measurement_model.h"

namespace hc {

class CloudMeasurementsRepository;
class ConnectionServiceHolder;
class LocalDatabase;
class LocalMeasurementsRepository;

struct LiveMeasurementState {
    std::vector<LiveMeasurementModel> measurements;
    // While true and the list is empty, the measurement screen opens the new-recording dialog.
    bool newMeasurementPrompt = false;
    // The data-point number at which the live chart is frozen.
    std::int64_t pausedAtPoint = 0;
    bool chartPaused = false;
    // True while the stored recordings are being read: an empty list does not mean there are none yet.
    bool readingStored = false;

    auto fields() const {
        return tieFields(*this, measurements, newMeasurementPrompt, pausedAtPoint, chartPaused, readingStored);
    }
    bool operator==(const LiveMeasurementState&) const = default;
};

// The events, in the order their handlers are registered.
struct LiveDataPointAdded {
    std::vector<ChannelModel> channels;
};
struct LiveDataCleared {};
struct LiveMeasurementFailed {};
struct LiveStatusChanged {
    LiveMeasurementStatus status;
};
struct MeasurementChannelToggled {
    int position = 0;
    int channelPosition = 0;
};
struct MeasurementViewToggled {
    int position = 0;
    ViewKind view = ViewKind::chart;
};
struct MeasurementExpansionToggled {
    LiveMeasurementModel measurement;
};
struct MeasurementAdded {
    LiveMeasurementModel measurement;
};
struct NewMeasurementPromptChanged {
    bool prompt = false;
};
struct MeasurementRemoved {
    LiveMeasurementModel measurement;
};
struct MeasurementExportRequested {
    ExportContext context;
    ExportRequest request;
    LiveMeasurementModel measurement;
};
struct ChartPauseChanged {
    std::int64_t pausedAtPoint = 0;
    bool chartPaused = false;
};
struct MeasurementsLoadRequested {};
struct SaveMeasurementToCloud {
    LiveMeasurementModel measurement;
};
struct DeleteMeasurementFromCloud {
    LiveMeasurementModel measurement;
};
struct SaveMeasurementToLocalDatabase {
    LiveMeasurementModel measurement;
};
struct DeleteMeasurementFromLocalDatabase {
    LiveMeasurementModel measurement;
};

class LiveMeasurementController : public StateController<LiveMeasurementState> {
public:
    using Measurements = std::vector<LiveMeasurementModel>;

    // Follows the holder's active service from now on; sends itself no event (the root asks for the
    // load).
    LiveMeasurementController(CloudMeasurementsRepository& cloudMeasurements, ConnectionServiceHolder& holder,
                              LocalDatabase& localDatabase, ExportService& exportService,
                              LocalMeasurementsRepository& localMeasurements, QObject* parent = nullptr);
    ~LiveMeasurementController() override;

    // The service polling starts and stops on.
    const std::shared_ptr<ConnectionService>& activeService() const { return m_activeService; }

    // Stops following the holder.
    void close();

    // The start/stop control: starts polling the last recording when it has not started and its
    // channels exist (otherwise does nothing), stops and saves it when it runs, saves it again when it
    // has finished.
    QCoro::Task<> toggleLiveMeasurement();
    // One sample of the current recording: a point per channel, numbered with its data-point number; a
    // flow meter's values are converted into the channels' units. A channel the sample has no value or
    // state for gets NaN with the state `unknown`.
    void onLiveValues(const MeasurementValues& sample);
    // The channels of a new recording, through the active service; for a force gauge the last channel
    // also gets the instrument's gravity, which must be above zero.
    QCoro::Task<std::vector<ChannelModel>> createLiveChannels(LiveMeasurementModel recording);

    // The list operations of the store handlers: the entry with the uuid gets the flag (or the status,
    // and the error type when given); the other fields and entries stay as they are.
    static Measurements withLocalDatabaseFlag(Measurements list, const std::string& uuid, bool flag);
    static Measurements withCloudFlag(Measurements list, const std::string& uuid, bool flag);
    static Measurements withSaveStatus(Measurements list, const std::string& uuid, ProcessStatus status,
                                       std::optional<ErrorType> errorType = std::nullopt);

private:
    enum class StoreAction { saveLocal, deleteLocal, saveCloud, deleteCloud };

    Handler onCreateLiveChannels(LiveMeasurementModel recording);
    Handler onLiveMeasurementError();
    void convertForceGaugeLiveValue(std::vector<ChannelModel> channels);
    void startLivePolling();
    QCoro::Task<> stopLivePolling();
    // Starts polling the recording on the service; a failed start ends the recording as a polling
    // failure does, while it is still the current one.
    QCoro::Task<> runLiveStart(std::shared_ptr<ConnectionService> service, LiveMeasurementModel recording);

    Handler onLoadMeasurements();
    Handler onStoreAction(LiveMeasurementModel measurement, StoreAction action);
    Handler onExportMeasurement(ExportContext context, ExportRequest request,
                                LiveMeasurementModel measurement);
    Handler onRemoveMeasurement(LiveMeasurementModel measurement);

    // Changes the entry with the uuid, when there is one, on the current state.
    template <class Change> void updateEntry(const std::string& uuid, Change&& change);

    CloudMeasurementsRepository& m_cloudMeasurements;
    LocalDatabase& m_localDatabase;
    ExportService& m_exportService;
    LocalMeasurementsRepository& m_localMeasurements;
    std::shared_ptr<ConnectionService> m_activeService;
    QMetaObject::Connection m_holderSubscription;
    // Reads of the stored recordings under way (a second request may start before the first ends).
    int m_readsRunning = 0;
};

// "time=" and the timestamp, "channels=" and the values, "errors=" and the states, one per line.
std::string describeSample(const MeasurementValues& sample);

} // namespace hc
