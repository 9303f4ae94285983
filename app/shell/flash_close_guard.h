#pragma once
// The question before the window closes while a firmware flash runs: closing then ends the process under
// the flash worker and leaves the instrument half-written.
#include <QCoro/QCoroTask>

#include "app/device_settings/confirmation_dialogs.h"

namespace hc {

// "Update active" with what closing now does to the instrument, the toolkit's cancel button (keep the
// window) and the catalog's close button. Closes with true for close, false for cancel.
class CloseDuringFlashDialog : public ConfirmationDialog {
    Q_OBJECT
public:
    explicit CloseDuringFlashDialog(QWidget* parent = nullptr);
};

// True when the window may close: no flash runs, or the user chose to close anyway. A dismissed
// question keeps the window; so does a question the end of the flash took away.
QCoro::Task<bool> confirmCloseDuringFlash();

} // namespace hc
