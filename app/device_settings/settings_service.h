#pragma once
// What the family settings controllers share on their way to the instrument: the active serial service,
// the state's instrument, and a new editable text for a value they show.
#include <memory>
#include <optional>
#include <string>

#include "app/protocol/device_model.h"
#include "app/records/data_logger_conditions_controller.h"

namespace hc {

class ConnectionServiceHolder;
class SerialConnectionService;

// The holder's current service as the serial one; StateError "The active connection service has no
// <family> settings" otherwise.
std::shared_ptr<SerialConnectionService> activeSerialService(ConnectionServiceHolder& holder,
                                                             const std::string& family);
// StateError "No device" when the state has none.
DeviceModel deviceOf(const std::optional<DeviceModel>& device);
EditableTextModel textModel(std::string text);

} // namespace hc
