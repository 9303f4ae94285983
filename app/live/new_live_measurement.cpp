/*
 * Builds the starting values of a new recording: its uuid from creation time, title and
 * instrument, and its polling interval in milliseconds.
 */
#include "app/live/new_live_measurement.h"

#include "app/base/errors.h"

namespace hc {

namespace {

// The "%" is escaped as well so that different texts stay different: "a/b" becomes "a%2Fb", while
// a literal "a%2Fb" becomes "a%252Fb".
std::string escapedForPath(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        if (c == '%') {
            escaped += "%25";
        } else if (c == '/') {
            escaped += "%2F";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

} // namespace

std::string newLiveMeasurementUuid(const DateTime& created, const std::string& title,
                                   const DeviceModel& device) {
    return created.toString() + escapedForPath(title) + ":" + escapedForPath(device.name()) + ":" +
           escapedForPath(device.serialNumber());
}

ReadingInterval readingIntervalOf(std::int64_t interval, const std::string& timeUnit) {
    // An unknown unit keeps this factor: 5 "min" gives 300000 ms, but 5 of any other unit than
    // "min" or "h" gives 5000 ms.
    std::int64_t factor = 1000;
    if (timeUnit == "min") {
        factor = 60000;
    } else if (timeUnit == "h") {
        factor = 3600000;
    }
    std::int64_t intervalMs = 0;
    // The builtin reports a product beyond 64 bits, where a plain signed multiplication would be
    // undefined. Zero and negative intervals pass unchanged.
    if (__builtin_mul_overflow(interval, factor, &intervalMs)) {
        throw RangeError("The interval " + std::to_string(interval) + " " + timeUnit + " is too long");
    }
    return {interval, intervalMs, timeUnit};
}

LiveMeasurementModel newLiveMeasurement(const DateTime& created, std::string title,
                                        std::optional<CustomerEntry> customer, DeviceModel device,
                                        ReadingInterval interval) {
    LiveMeasurementModel model;
    // Must come before the moves below, which empty the title and device the uuid is made from.
    model.uuid = newLiveMeasurementUuid(created, title, device);
    model.title = std::move(title);
    model.customer = std::move(customer);
    model.selectedDevice = std::move(device);
    model.readingInterval = std::move(interval);
    return model;
}

} // namespace hc
