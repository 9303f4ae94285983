#pragma once
// The question before the window closes while a firmware flash runs, or while an instrument waits in its
// bootloader without working firmware after a flash that did not end: closing then leaves the instrument
// half-written with nobody to flash it.
#include <QCoro/QCoroTask>
#include <string>
#include <vector>

#include "app/device_settings/confirmation_dialogs.h"

namespace hc {

// "Update active" with what closing now does to the instrument, the toolkit's cancel button (keep the
// window) and the catalog's close button; with instrument names, the question names those that wait
// without firmware. Closes with true for close, false for cancel.
class CloseDuringFlashDialog : public ConfirmationDialog {
    Q_OBJECT
public:
    explicit CloseDuringFlashDialog(std::vector<std::string> waitingInstruments = {},
                                    QWidget* parent = nullptr);
};

// True when the window may close: no flash runs and no instrument waits without firmware, or the user
// chose to close anyway (the waiting instruments are then left as they are). A dismissed question keeps
// the window; so does a question that the end of the flash, or of the wait, took away.
QCoro::Task<bool> confirmCloseDuringFlash();

} // namespace hc
