#pragma once
// Value types of the instrument settings, data-logger and cable operations that travel between the
// settings screens and the drivers through the serial connection service: their fields, equality and
// the text forms the log shows.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <variant>

#include "app/base/enum_names.h"
#include "app/base/value.h"
#include "app/drivers/date_time.h"

namespace hc {

// How a data-logger run starts or stops; positions are the indexes the settings use.
HC_ENUM(DataLoggerMode, manual, dateAndTime, limit, duration)

// The state of an instrument's logger; each value has the code the instrument reports.
HC_ENUM(DataLoggerStatus, sdCardError, stopTimeError, startTimeError, ready, triggered, running, stopped,
        invalidValue)
int dataLoggerStatusCode(DataLoggerStatus status);
// The first status, in declared order, whose code equals `code`; a code no status carries fails.
DataLoggerStatus dataLoggerStatusFromCode(int code);
// The status of a status byte from the instrument. The byte is read as signed, so FD, FE and FF are
// the three negative error states.
DataLoggerStatus dataLoggerStatusFromByte(std::uint8_t byte);

// The force gauge's measuring direction.
HC_ENUM(MeasuringDirection, tension, compression)

// Declared order matters: a cable type is recognised as the first value whose name a text contains.
HC_ENUM(CableType, communication, coax, installation)

// A force-gauge logger start or stop condition. `additionalData` is the date-time, the limit (number
// or decimal text) or the duration text, by mode; `unit` the force or duration unit where one applies.
struct LoggingCondition {
    using Data = std::variant<std::monostate, DateTime, double, std::string>;

    DataLoggerMode mode = DataLoggerMode::manual;
    Data additionalData;
    std::optional<std::string> unit;

    auto fields() const { return tieFields(*this, mode, additionalData, unit); }
    bool operator==(const LoggingCondition&) const = default;
};

// The offset of one thermometer channel, in the instrument's temperature unit.
struct ChannelOffset {
    bool state = false;
    double value = 0.0;

    auto fields() const { return tieFields(*this, state, value); }
    bool operator==(const ChannelOffset&) const = default;
};

// One cable entry of the cable length tester.
struct CableModel {
    std::string Name;
    std::string Type;
    double VoP = 0.0;

    auto fields() const { return tieFields(*this, Name, Type, VoP); }
    bool operator==(const CableModel&) const = default;
    // "CableModel{Name: <Name>, Type: <Type>, VoP: <VoP>}"
    std::string textForm() const;
};

// One of the moisture meter's three user-calibrated materials.
struct CustomMaterial {
    bool selected = false;
    bool registered = false;
    int numberOfPoints = 0;
    std::string name = "init";
    // Resistance in MOhm -> moisture in %.
    std::map<double, double> calibrationCurve;

    auto fields() const {
        return tieFields(*this, selected, registered, numberOfPoints, name, calibrationCurve);
    }
    bool operator==(const CustomMaterial&) const = default;
};

// The moisture meter's temperature compensation: automatic, or manual with a fixed temperature.
struct TemperatureCompensation {
    std::string mode = "init";
    double value = 0.0;

    auto fields() const { return tieFields(*this, mode, value); }
    bool operator==(const TemperatureCompensation&) const = default;
    // "Compensation Mode [<mode>]; Compensation Value [<value>]"
    std::string textForm() const;
};

} // namespace hc
