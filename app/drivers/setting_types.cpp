#include "app/drivers/setting_types.h"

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
    return 17;
}

std::string CableModel::textForm() const {
    return "CableModel{Name: " + Name + ", Type: " + Type + ", VoP: " + numberText(VoP) + "}";
}

std::string TemperatureCompensation::textForm() const {
    return "Compensation Mode [" + mode + "]; Compensation Value [" + numberText(value) + "]";
}

} // namespace hc
