/*
 * Three confirmation dialogs that differ only in the texts and the two actions they hand to
 * ConfirmationDialog. The texts are passed as functions of a context object, which look them up in
 * its localization when called. Two dialogs send their request to DeviceSettingsController
 * themselves, while the third only returns the answer to its opener.
 */
#include "app/device_settings/confirmation_dialogs.h"

#include <QPushButton>

#include "app/device_settings/device_settings_controller.h"
#include "app/l10n/localization_scope.h"
#include "app/ui/app_scope.h"
#include "app/ui/navigation.h"

namespace hc {

DeleteDeviceStorageDialog::DeleteDeviceStorageDialog(QWidget* parent)
    : ConfirmationDialog([](const QObject* c) { return localizationsOf(c).deleteAllRecordsText(); },
                         [](const QObject* c) { return localizationsOf(c).deleteAllRecordsWarning(); },
                         [](const QObject* c) { return localizationsOf(c).delete_(); },
                         [this] { navigateBack(this); },
                         [this] {
                             // The controller is looked up through this dialog when the user
                             // confirms, so the event is added before navigateBack closes the
                             // dialog.
                             provided<DeviceSettingsController>(this).add(DeleteDeviceStorageRequested{});
                             navigateBack(this);
                         },
                         parent) {}

ResetDeviceSettingsDialog::ResetDeviceSettingsDialog(QWidget* parent)
    : ConfirmationDialog([](const QObject* c) { return localizationsOf(c).resetSettings(); },
                         [](const QObject* c) { return localizationsOf(c).factoryResetInfo(); },
                         [](const QObject* c) { return localizationsOf(c).reset(); },
                         [this] { navigateBack(this); },
                         [this] {
                             // Sent before closing for the same reason as above; cancelling only
                             // navigates back.
                             provided<DeviceSettingsController>(this).add(ResetDeviceSettingsRequested{});
                             navigateBack(this);
                         },
                         parent) {}

// The answer travels as the dialog's result, false for cancel and true for confirm; CablePage
// sends the delete event on true.
DeleteAllCustomCablesDialog::DeleteAllCustomCablesDialog(QWidget* parent)
    : ConfirmationDialog([](const QObject* c) { return localizationsOf(c).deleteAllCustomCablesText(); },
                         [](const QObject* c) { return localizationsOf(c).deleteAllCustomCablesWarning(); },
                         [](const QObject* c) { return localizationsOf(c).delete_(); },
                         [this] { navigateBack(this, false); }, [this] { navigateBack(this, true); },
                         parent) {}

} // namespace hc
