#pragma once
// Stand-ins for the controller's stores and export service whose calls wait until the test completes
// them, so events can be interleaved with waiting handlers in any order.
#include "app/base/errors.h"
#include "app/records/export_service.h"
#include "app/records/measurement_repositories.h"
#include "tests/support/fake_connection_service.h"

namespace hc::test {

struct NoArgument {
    bool operator==(const NoArgument&) const = default;
};

class FakeLocalMeasurements : public LocalMeasurementsRepository {
public:
    FakeOperation<NoArgument, std::vector<LiveMeasurementModel>> reading;
    FakeOperation<LiveMeasurementModel, bool> saving;
    FakeOperation<LiveMeasurementModel, bool> deleting;

    QCoro::Task<std::vector<LiveMeasurementModel>> readLocalMeasurements() override {
        return reading.call({});
    }
    QCoro::Task<bool> saveMeasurement(LiveMeasurementModel m) override { return saving.call(std::move(m)); }
    QCoro::Task<bool> deleteMeasurement(LiveMeasurementModel m) override {
        return deleting.call(std::move(m));
    }
};

class FakeCloudMeasurements : public CloudMeasurementsRepository {
public:
    FakeOperation<NoArgument, std::vector<LiveMeasurementModel>> reading;
    FakeOperation<LiveMeasurementModel, bool> saving;
    FakeOperation<LiveMeasurementModel, bool> deleting;

    QCoro::Task<std::vector<LiveMeasurementModel>> readCloudMeasurements() override {
        return reading.call({});
    }
    QCoro::Task<> saveMeasurement(LiveMeasurementModel m) override {
        auto call = saving.call(std::move(m));
        co_await std::move(call);
    }
    QCoro::Task<> deleteMeasurement(LiveMeasurementModel m) override {
        auto call = deleting.call(std::move(m));
        co_await std::move(call);
    }
};

class FakeExportService : public ExportService {
public:
    FakeOperation<ExportRequest, bool> exporting;
    std::vector<ExportContext> contexts;

    QCoro::Task<> runExport(ExportRequest request, ExportContext context) override {
        contexts.push_back(std::move(context));
        auto call = exporting.call(std::move(request));
        co_await std::move(call);
    }
};

// The live operations of a connection service: starts are recorded, stops wait for the test. Channel
// creation of a multi-channel thermometer reads its unit through `units` (waiting for the test unless
// it answers automatically), every channel enabled and without alarm limits.
class FakeLiveService : public FakeConnectionService {
public:
    FakeOperation<DeviceModel, std::string> units;
    // The start fails with this text instead.
    std::optional<std::string> startFailure;

    struct Start {
        ValuesHandler onValues;
        FailureHandler onFailure;
        DeviceModel device;
        int intervalMs = 0;
    };
    std::vector<Start> starts;
    FakeOperation<DeviceModel, bool> stopping;

    QCoro::Task<> startLiveMeasurement(ValuesHandler onValues, FailureHandler onFailure, DeviceModel device,
                                       int intervalMs) override {
        if (startFailure) {
            throw AppException(*startFailure);
        }
        starts.push_back({std::move(onValues), std::move(onFailure), std::move(device), intervalMs});
        co_return;
    }
    QCoro::Task<std::string> temperatureUnits(DeviceModel device) override {
        return units.call(std::move(device));
    }
    QCoro::Task<std::vector<ChannelState>> getChannelStatesAndTcTypes(DeviceModel) override { co_return {}; }
    QCoro::Task<std::vector<AlarmLimits>> getAlarmStatesAndValues(DeviceModel) override {
        co_return std::vector<AlarmLimits>(12, AlarmLimits{false, false, "0", "0"});
    }
    QCoro::Task<> stopLiveMeasurement(DeviceModel device) override {
        auto call = stopping.call(std::move(device));
        co_await std::move(call);
    }
};

} // namespace hc::test
