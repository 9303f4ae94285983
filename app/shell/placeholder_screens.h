#pragma once
// Stand-ins for the pages and dialogs that later parts build, so the side menu reaches every target now: each
// shows its title and that the function is not available yet. Their route names are the real screens' names.
#include <QString>
#include <functional>

#include "app/ui/components/info_dialog.h"
#include "app/ui/navigation.h"

namespace hc {

// An alert with the title, the not-available note and a close button.
class PlaceholderDialog : public InfoDialog {
    Q_OBJECT
public:
    using TitleText = std::function<QString(const QObject* context)>;
    explicit PlaceholderDialog(const TitleText& title, QWidget* parent = nullptr);
};

// A page in the page frame with a title and the not-available note.
class PlaceholderPage : public Page {
    Q_OBJECT
public:
    explicit PlaceholderPage(PlaceholderDialog::TitleText title, QWidget* parent = nullptr);
};

} // namespace hc
