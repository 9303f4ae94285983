/*
 * Keeps numbers exact while they pass through editable texts, and reports writes that failed. A
 * field pairs a number with the text it was shown as: as long as the text is unchanged a save uses
 * the held number, otherwise it parses what was typed. numberModel and readNumberModel create the
 * pair, numberToWrite reads it, holdWritten renews it after a successful write, and instrumentText
 * goes back to it.
 */
#include "app/device_settings/settings_service.h"

#include <cmath>

#include "app/base/errors.h"
#include "app/device_settings/alarm_offset_settings_controller.h"
#include "app/device_settings/device_settings_controller.h"
#include "app/device_settings/flow_meter_setup_controllers.h"
#include "app/drivers/json_number.h"
#include "app/link/connection_service_holder.h"
#include "app/link/serial_connection_service.h"

namespace hc {

std::shared_ptr<SerialConnectionService> activeSerialService(ConnectionServiceHolder& holder,
                                                             const std::string& family) {
    // The cast gives null both for a missing service and for one of another kind, so the two cases
    // end in the same error.
    auto service = std::dynamic_pointer_cast<SerialConnectionService>(holder.activeService());
    if (!service) {
        throw StateError("The active connection service has no " + family + " settings");
    }
    return service;
}

DeviceModel deviceOf(const std::optional<DeviceModel>& device) {
    if (!device) {
        throw StateError("No device");
    }
    return *device;
}

EditableTextModel textModel(std::string text) {
    return std::make_shared<EditableText>(EditableText{std::move(text)});
}

EditableTextModel numberModel(double number, std::string text) {
    // The text is copied here and moved only below, so that text and numberText start out equal,
    // which marks the field as untouched.
    auto model = std::make_shared<EditableText>(EditableText{text});
    model->number = number;
    model->numberText = std::move(text);
    return model;
}

EditableTextModel readNumberModel(const std::optional<double>& number,
                                  const std::function<std::string(double)>& text) {
    // Without a number the formatter is not called; both texts stay empty and the field counts as
    // untouched.
    if (!number) {
        auto model = textModel(std::string());
        model->unread = true;
        return model;
    }
    return numberModel(*number, text(*number));
}

bool untouchedUnread(const EditableText& field) {
    return field.unread && field.text == field.numberText;
}

std::optional<double> numberToWrite(const EditableText& field) {
    if (untouchedUnread(field)) {
        return std::nullopt;
    }
    return numberOf(field);
}

double numberOf(const EditableText& field) {
    // A field holding 1.23456 shown as "1.23" yields 1.23456, not the rounded text. Typing "1.24"
    // yields 1.24, and typing "1.23" again brings back the held number.
    if (field.number && field.text == field.numberText) {
        return *field.number;
    }
    return typedNumber(field.text);
}

// The text must still be the one the number was taken from, because the two are paired here and
// numberOf relies on it from then on.
void holdWritten(EditableText& field, double number) {
    field.number = number;
    field.numberText = field.text;
    field.unread = false;
}

// An edited field is not reset in place: the caller gets a new model, and holders of the old one
// keep their text.
EditableTextModel instrumentText(const EditableTextModel& field) {
    if (field->text == field->numberText) {
        return field;
    }
    if (!field->number) {
        // Nothing the instrument gave to go back to: an unread field is unread again.
        if (!field->unread) {
            return field;
        }
        auto model = textModel(std::string());
        model->unread = true;
        return model;
    }
    return numberModel(*field->number, field->numberText);
}

std::string numberTextFor(double value, int minDecimals, int maxDecimals) {
    // Eight single-precision steps: what conversions between units add on top of the instrument's float.
    constexpr double kTolerance = 1e-6;
    // For 2.54 with one to four decimals, "2.5" is off by 0.04 and rejected, and "2.54" is
    // returned. A whole 3 stays "3.0", and zero passes at once because its difference is zero too.
    // The text with maxDecimals is returned untested, so it may be rounded.
    for (int decimals = minDecimals; decimals < maxDecimals; ++decimals) {
        const std::string text = fixedNumberText(value, decimals);
        if (std::abs(typedNumber(text) - value) <= std::abs(value) * kTolerance) {
            return text;
        }
    }
    return fixedNumberText(value, maxDecimals);
}

std::string exactNumberText(double value) {
    char text[kMaxJsonNumberText];
    // The writer's result bounds the string, so the buffer needs no terminating zero.
    return {text, writeJsonNumber(text, value)};
}

void reportSaveFailure(const std::string& what, const std::exception_ptr& failure) {
    reportChoiceFailure(what, failure, LogLevel::debug);
}

// The level affects only the log line; the user sees the failure message at every level.
void reportChoiceFailure(const std::string& what, const std::exception_ptr& failure, LogLevel level) {
    const std::string message = "Failed to update " + what + ": " + describe(failure);
    switch (level) {
    case LogLevel::debug:
        logDebug(message);
        break;
    case LogLevel::info:
        logInfo(message);
        break;
    case LogLevel::warning:
        logWarning(message);
        break;
    case LogLevel::error:
        logError(message);
        break;
    }
    showDeviceSettingsFailure();
}

} // namespace hc
