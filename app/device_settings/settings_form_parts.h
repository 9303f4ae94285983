#pragma once
// The parts the family settings pages are built of: labelled rows, dividers, a checked input field bound
// to an editable text, the save button with its saved look, the failed-to-load message, and the swap of
// a page's content on every rebuild that keeps the typing focus.
#include <QPointer>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/base/state_controller.h"
#include "app/records/data_logger_conditions_controller.h"
#include "app/ui/app_scope.h"
#include "app/ui/follow_language.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QFrame;

namespace hc {

inline constexpr int kSettingsRowHeight = 35;

// A label (two fifths) and the editor (three fifths, fixed to the row height).
QWidget* settingsRow(const QString& label, QWidget* editor);
QFrame* thinDivider();

// A field that edits the text in place, shows its message under it and reports every change.
struct CheckedField {
    QLineEdit* field;
    QLabel* message;
    QWidget* widget;
};
CheckedField checkedField(const QString& name, const EditableTextModel& text, const QString& pattern,
                          std::function<std::optional<QString>(const QString&)> check,
                          std::function<void()> edited);
// Shows the message (or hides it); true when there is none.
bool showCheck(const CheckedField& field, const std::optional<QString>& shown);

// "Save", or the catalog's saved label with a green check mark.
QPushButton* settingsSaveButton(const QObject* context, bool saved, std::function<void()> pressed);
// The catalog's failed-to-load message, named "failedToLoad".
QLabel* failedToLoadMessage(const QObject* context);

// Swaps the page's content for a new one and returns its column; `focused` takes the name of the field
// that had the focus, which restoreFocus gives it back in the new content.
QVBoxLayout* freshContent(QWidget* page, QWidget*& content, QString& focused);
void restoreFocus(QWidget* content, const QString& focused);

// Sends the events in order while the page's controller still exists.
template <class Controller>
std::function<void()> sendTo(const QObject* context, std::function<void(Controller&)> send) {
    QPointer<Controller> target(&provided<Controller>(context));
    return [target, send = std::move(send)] {
        if (target) {
            send(*target);
        }
    };
}

// Gives the page its column and rebuilds it on every state of its controller and change of language.
template <class Controller> void initSettingsPage(QWidget* page, std::function<void()> rebuild) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    QObject::connect(&provided<Controller>(page), &StateControllerBase::stateChanged, page, rebuild);
    followLanguage(page, std::move(rebuild));
}

} // namespace hc
