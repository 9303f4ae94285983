#pragma once
// Stand-in for the live-measurement controller until live measurement lands: created with its sources,
// it accepts its load event and publishes nothing yet. Its state holds the recordings (the newest last),
// which the side menu's measuring guard reads; a recording is added as given (no channels are created,
// nothing polls) and the last one's status can be set.
#include <vector>

#include "app/base/state_controller.h"
#include "app/base/value.h"
#include "app/records/live_measurement_model.h"

namespace hc {

class CloudMeasurementsRepository;
class ConnectionServiceHolder;
class LocalDatabase;
class ExportService;
class LocalMeasurementsRepository;

struct LiveMeasurementState {
    std::vector<LiveMeasurementModel> measurements;

    auto fields() const { return tieFields(*this, measurements); }
    bool operator==(const LiveMeasurementState&) const = default;
};

struct MeasurementsLoadRequested {};
struct MeasurementAdded {
    LiveMeasurementModel measurement;
};
// Sets the last recording's status.
struct LiveStatusChanged {
    LiveMeasurementStatus status;
};

class LiveMeasurementController : public StateController<LiveMeasurementState> {
public:
    LiveMeasurementController(CloudMeasurementsRepository&, ConnectionServiceHolder&, LocalDatabase&,
                              ExportService&, LocalMeasurementsRepository&, QObject* parent = nullptr)
        : StateController<LiveMeasurementState>(LiveMeasurementState{}, parent) {
        on<MeasurementsLoadRequested>([](MeasurementsLoadRequested) -> Handler { co_return; });
        on<MeasurementAdded>([this](MeasurementAdded event) -> Handler {
            update([&](LiveMeasurementState& s) { s.measurements.push_back(event.measurement); });
            co_return;
        });
        on<LiveStatusChanged>([this](LiveStatusChanged event) -> Handler {
            update([&](LiveMeasurementState& s) {
                if (!s.measurements.empty()) {
                    s.measurements.back() = s.measurements.back().copyWith({.liveStatus = event.status});
                }
            });
            co_return;
        });
    }
};

} // namespace hc
