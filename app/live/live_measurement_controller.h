#pragma once
// Stand-in for the live-measurement controller until live measurement lands: created with its sources,
// it accepts its load event and publishes nothing yet.
#include "app/base/state_controller.h"

namespace hc {

class CloudMeasurementsRepository;
class ConnectionServiceHolder;
class LocalDatabase;
class ExportService;
class LocalMeasurementsRepository;

struct LiveMeasurementState {
    bool operator==(const LiveMeasurementState&) const = default;
};

struct MeasurementsLoadRequested {};

class LiveMeasurementController : public StateController<LiveMeasurementState> {
public:
    LiveMeasurementController(CloudMeasurementsRepository&, ConnectionServiceHolder&, LocalDatabase&,
                              ExportService&, LocalMeasurementsRepository&, QObject* parent = nullptr)
        : StateController<LiveMeasurementState>(LiveMeasurementState{}, parent) {
        on<MeasurementsLoadRequested>([](MeasurementsLoadRequested) -> Handler { co_return; });
    }
};

} // namespace hc
