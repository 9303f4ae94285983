#pragma once
// The confirmations that guard destructive actions on an instrument: deleting every record it stores,
// resetting its settings, and deleting all custom cables of the cable tester.
#include "app/ui/components/confirmation_dialog.h"

namespace hc {

// Refusal closes without a result; confirmation sends DeleteDeviceStorageRequested to the
// DeviceSettingsController, then closes.
class DeleteDeviceStorageDialog : public ConfirmationDialog {
    Q_OBJECT
public:
    explicit DeleteDeviceStorageDialog(QWidget* parent = nullptr);
};

// Refusal closes; confirmation sends ResetDeviceSettingsRequested to the DeviceSettingsController, then
// closes.
class ResetDeviceSettingsDialog : public ConfirmationDialog {
    Q_OBJECT
public:
    explicit ResetDeviceSettingsDialog(QWidget* parent = nullptr);
};

// Closes with false (refusal) or true (confirmation); the caller deletes on true only.
class DeleteAllCustomCablesDialog : public ConfirmationDialog {
    Q_OBJECT
public:
    explicit DeleteAllCustomCablesDialog(QWidget* parent = nullptr);
};

} // namespace hc
