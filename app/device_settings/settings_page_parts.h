#pragma once
// The parts the measuring-option pages are built from: the label-and-control row, the thin divider, a
// text field that edits an editable text in place with its message under it, the save button with its
// saved look, and the swap of a page's content on rebuild that keeps the focused field.
#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <optional>

#include "app/base/process_status.h"
#include "app/records/data_logger_conditions_controller.h"

class QFrame;
class QLabel;
class QLineEdit;
class QObject;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace hc {

inline constexpr int kSettingsRowHeight = 35;

// The label in two parts of the width, the control in three.
QWidget* settingsRow(const QString& label, QWidget* control);
QFrame* settingsDivider();

// The UTF-8 texts as a list.
QStringList textList(std::initializer_list<const char*> texts);

// "Please enter a value" for an empty text; none otherwise.
std::optional<QString> requiredValueMessage(const QObject* context, const QString& text);

// True for the texts that are no number yet: "", "-", ".", ",", "-," and "-.".
bool isIncompleteNumber(const QString& text);

// How a field treats an edit its pattern does not match as a whole: refused (the field keeps its text)
// or cleared (the field is left empty).
enum class InputFilter { refuse, clear };

struct CheckedField {
    QLineEdit* field;
    QLabel* message;
    QWidget* widget;
    EditableTextModel text;

    // Shows the message under the field, or hides it for none; true for none. A field whose value the
    // instrument did not give passes while nothing was typed into it: the save leaves it out.
    bool show(const std::optional<QString>& shown) const;
};

// A field on the editable text; after every edit the text is stored, checked (the message shown) and
// `edited` runs.
CheckedField checkedField(const QString& name, const EditableTextModel& text, const QString& pattern,
                          InputFilter filter, std::function<std::optional<QString>(const QString&)> check,
                          std::function<void()> edited);

// A drop-down of the values (each shown by its label, or as itself without one) with the value selected;
// choosing an entry runs `chosen` with its value. For the value "N/A" the catalog's "Not available"
// stands in its place.
QWidget* selectionControl(const QObject* context, const QString& name, const QStringList& values,
                          const QString& value, std::function<void(const QString&)> chosen,
                          std::function<QString(const QString&)> label = {});

// While loading a centred progress indicator, on failure the catalog's settings-not-available message,
// centred; true when one of them took the page.
bool settingsStatusShown(const QObject* context, QVBoxLayout* column, ProcessStatus status);

// "Save", or the catalog's saved label with a green check mark; always enabled.
QPushButton* settingsSaveButton(const QObject* context, bool saved, std::function<void()> pressed);

// The field that had the focus in a page's content, with its caret and selection.
struct FocusedField {
    QString name;
    int cursor = 0;
    int selectionStart = -1;
    int selectionLength = 0;
};
// The focused field of the content (an empty name for none).
FocusedField noteFocus(QWidget* content);
// Swaps the page's content for a new one, noting which field had the focus; restoreFocus gives it back,
// caret and selection where the user left them.
QVBoxLayout* freshContent(QWidget* page, QWidget*& content, FocusedField& focused);
// The last step of a rebuild: the catalog's "Not available" as the hint of every field whose value the
// instrument did not give, and the focus back where it was.
void restoreFocus(QWidget* content, const FocusedField& focused);

} // namespace hc
