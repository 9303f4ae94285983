#pragma once
// What the family settings controllers share on their way to the instrument: the active serial service,
// the state's instrument, a new editable text for a value they show, and the write of a chosen entry.
#include <exception>
#include <functional>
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

// A field showing a number (the instrument's, or one just converted from it) in `text`.
EditableTextModel numberModel(double number, std::string text);
// A field for a number read from the instrument: `text(number)` shows it, and without a number (the
// instrument did not answer) the field is marked unread.
EditableTextModel readNumberModel(const std::optional<double>& number,
                                  const std::function<std::string(double)>& text);
// The number a save writes for the field: the number it holds while its text is unchanged, else the
// typed number (FormatException "Invalid double" for none).
double numberOf(const EditableText& field);
// What a save writes for the field: none for an unread field nothing was typed into, else numberOf.
std::optional<double> numberToWrite(const EditableText& field);
// True for an unread field still as loaded.
bool untouchedUnread(const EditableText& field);
// The instrument took the number: the field now stands for it with its current text.
void holdWritten(EditableText& field, double number);
// The field showing the instrument's value again: itself while untouched, else a new one with the held
// number's text (itself when it holds none).
EditableTextModel instrumentText(const EditableTextModel& field);
// The value with at least `minDecimals` and as many more (up to `maxDecimals`) as it takes for the text
// to read back as the value to single precision, which is all an instrument keeps.
std::string numberTextFor(double value, int minDecimals, int maxDecimals);
// The number as a limit text, every digit kept.
std::string exactNumberText(double value);

// Logs "Failed to update <what>: <error>" at the level and shows the device-settings failure message.
void reportChoiceFailure(const std::string& what, const std::exception_ptr& failure, LogLevel level);

// Logs "Failed to update <what>: <error>" at debug level and shows the device-settings failure message:
// a save the instrument refused.
void reportSaveFailure(const std::string& what, const std::exception_ptr& failure);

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
