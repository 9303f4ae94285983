#pragma once
// The values of a recording the new-recording form creates: its uuid (creation time, title and
// instrument) and its polling interval.
#include <cstdint>
#include <optional>
#include <string>

#include "app/drivers/date_time.h"
#include "app/records/live_measurement_model.h"

namespace hc {

// The local creation time ("YYYY-MM-DD HH:MM:SS.mmm", three more digits when the microseconds are not
// zero), the title, ":", the instrument's name, ":", its serial number. A "/" in the three texts is
// written "%2F" and a "%" "%25": the uuid names the recording's cloud document, and a "/" in it would
// address another one.
std::string newLiveMeasurementUuid(const DateTime& created, const std::string& title,
                                   const DeviceModel& device);

// `intervalMs` is the interval times 1000 for "s", 60000 for "min" and 3600000 for "h" (any other unit
// counts as seconds); a RangeError when that does not fit 64 bits.
ReadingInterval readingIntervalOf(std::int64_t interval, const std::string& timeUnit);

// A new recording: not started, expanded, its channels still to be created.
LiveMeasurementModel newLiveMeasurement(const DateTime& created, std::string title,
                                        std::optional<CustomerEntry> customer, DeviceModel device,
                                        ReadingInterval interval);

} // namespace hc
