#pragma once
// The files of tests/records/fixtures, found through the source folder CTest names, and a small live
// recording.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/records/live_measurement_model.h"

#include "tests/support/test_helpers.h"

namespace hc::test {

inline std::filesystem::path recordsFixture(const std::string& name) {
    return sourceRoot() / "tests" / "records" / "fixtures" / name;
}

inline std::string readRecordsFixture(const std::string& name) {
    return readFile(recordsFixture(name));
}

// A thermometer recording of one point, with a customer and the channel's settings.
inline LiveMeasurementModel recording(const std::string& uuid, double value = 21.5) {
    LiveMeasurementModel model;
    model.uuid = uuid;
    model.title = "Boiler " + uuid;
    model.readingInterval = {5, 300000, "min"};
    model.customer = CustomerEntry{"Acme", true};
    model.selectedDevice = DeviceModel("Norvell-Kado 2", "1.2.3", "K2-7", "protocol", false, 1);
    model.channels = {ChannelModel::live(
        "°C", 1, {{DateTime(2025, 3, 7, 14, 5, 9, 123000), value, SampleError::ok, 1, false}},
        {ChannelType::temperature, "1"},
        ChannelSettings{{true, ThermometerCouple::K}, {true, false, "30.0", "0.0"}})};
    model.dataPointNumber = 2;
    return model;
}

} // namespace hc::test
