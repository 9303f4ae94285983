/*
 * Translates logger states to and from the instrument's numeric codes and renders two setting
 * types as text. The switch in dataLoggerStatusCode is the only code table; decoding searches it,
 * so both directions agree.
 */
#include "app/drivers/setting_types.h"

#include "app/base/errors.h"
#include "app/drivers/record.h"

namespace hc {

int dataLoggerStatusCode(DataLoggerStatus status) {
    switch (status) {
    case DataLoggerStatus::sdCardError:
        return -3;
    case DataLoggerStatus::stopTimeError:
        return -2;
    case DataLoggerStatus::startTimeError:
        return -1;
    case DataLoggerStatus::ready:
        return 0;
    case DataLoggerStatus::triggered:
        return 1;
    case DataLoggerStatus::running:
        return 2;
    case DataLoggerStatus::stopped:
        return 3;
    case DataLoggerStatus::invalidValue:
        return 17;
    }
    // Reached only by a value outside the enumeration, which gets invalidValue's code.
    return 17;
}

DataLoggerStatus dataLoggerStatusFromCode(int code) {
    for (const DataLoggerStatus status : enumValues<DataLoggerStatus>()) {
        if (dataLoggerStatusCode(status) == code) {
            return status;
        }
    }
    throw StateError("No DataLoggerStatus has the code " + std::to_string(code));
}

DataLoggerStatus dataLoggerStatusFromByte(std::uint8_t byte) {
    // The cast turns 0xFD into -3, which finds sdCardError; passed on unsigned, 253 would match no
    // status and throw.
    return dataLoggerStatusFromCode(static_cast<std::int8_t>(byte));
}

std::string CableModel::textForm() const {
    return "CableModel{Name: " + Name + ", Type: " + Type + ", VoP: " + numberText(VoP) + "}";
}

std::string TemperatureCompensation::textForm() const {
    return "Compensation Mode [" + mode + "]; Compensation Value [" + numberText(value) + "]";
}

} // namespace hc
