#pragma once
// What the family settings controllers share on their way to the instrument: the active serial service,
// the state's instrument, a new editable text for a value they show, and the write of a chosen entry.
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/base/handler_task.h"
#include "app/base/log.h"
#include "app/base/outcome.h"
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

// Logs "Failed to update <what>: <error>" at the level and shows the device-settings failure message.
void reportChoiceFailure(const std::string& what, const std::exception_ptr& failure, LogLevel level);

// A chosen entry is shown at once and written; one the instrument refused is taken back and reported, so
// a page never shows a value its instrument does not have. `show(value)` publishes the shown entry;
// `write()` starts the write, whose coroutine takes what it needs as parameters (the controller may be
// gone once it waits). Returned by an event handler, so nothing here runs after its controller went.
template <class Value, class Show, class Write>
HandlerTask writeChoice(Show show, Value previous, Value chosen, Write write, std::string what,
                        LogLevel level) {
    show(chosen);
    auto writing = awaitOutcome(write());
    const auto written = co_await std::move(writing);
    if (!written) {
        show(previous);
        reportChoiceFailure(what, written.failure(), level);
    }
}

} // namespace hc
