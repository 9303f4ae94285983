#pragma once
// The parts the measuring-option pages are built from: the label-and-control row, the thin divider, a
// text field that edits an editable text in place with its message under it, the drop-down, the save
// button with its saved look, and the page that builds its widgets once per shape.
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <initializer_list>
#include <optional>

#include "app/base/process_status.h"
#include "app/base/state_controller.h"
#include "app/records/data_logger_conditions_controller.h"

class QComboBox;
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

using FieldCheck = std::function<std::optional<QString>(const QString&)>;

// A field on an editable text of the state, built once with its page: after every edit the text is
// stored in the state's model, checked (the message shown) and `edited` runs.
class CheckedField : public QWidget {
public:
    CheckedField(const QString& name, const QString& pattern, InputFilter filter, FieldCheck check,
                 std::function<void()> edited, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QLabel* message() const { return m_message; }
    const EditableTextModel& text() const { return m_text; }
    // Takes the state's text. What is typed is in the model already, so the field is set only for a
    // text the controller put there (a new model or a new number): the caret stays under the keyboard.
    // A value the instrument did not give shows "Not available" as the hint.
    void follow(const EditableTextModel& text);
    // Shows the message under the field, or hides it for none; true for none. A field whose value the
    // instrument did not give passes while nothing was typed into it: the save leaves it out.
    bool show(const std::optional<QString>& checked) const;
    // Checks the text shown and shows the result; true when it passes.
    bool check() const;

private:
    QLineEdit* m_field;
    QLabel* m_message;
    EditableTextModel m_text;
    FieldCheck m_check;
};

// A drop-down of the values (each shown by its label, or as itself without one), built once with its
// page; choosing an entry runs `chosen` with its value. The list goes on showing the state's value: a
// choice shows once the controller has taken it, and one the instrument refused never does.
class SelectionControl : public QWidget {
public:
    SelectionControl(const QString& name, const QStringList& values,
                     std::function<void(const QString&)> chosen,
                     std::function<QString(const QString&)> label = {}, QWidget* parent = nullptr);

    QComboBox* box() const { return m_box; }
    // Marks the state's value without choosing it: nothing is sent, and an open list stays open. For the
    // value "N/A" the catalog's "Not available" stands in the list's place.
    void setValue(const QString& value);
    // New entries, for lists that follow other values of the state; the value stays marked.
    void setValues(const QStringList& values);

private:
    QComboBox* m_box;
    QLabel* m_missing;
    QString m_value;
    std::function<QString(const QString&)> m_label;
};

// While loading a centred progress indicator, on failure the catalog's settings-not-available message,
// centred; true when one of them took the page.
bool settingsStatusShown(const QObject* context, QVBoxLayout* column, ProcessStatus status);

// "Save", or the catalog's saved label with a green check mark; always enabled.
QPushButton* settingsSaveButton(const QObject* context, bool saved, std::function<void()> pressed);
void showSaved(QPushButton* button, bool saved);

// The new label of a row of `settingsRow`.
void setRowLabel(QWidget* row, const QString& label);

// The views of a page that keeps its form through a reload (a choice the controller answers with its
// loading status): the progress indicator, the catalog's failed-to-load message and the form, each
// taking the page; the status shows one of them.
class ReloadingViews {
public:
    // Adds the three to the page's column; the message is named `failureName`.
    void build(QVBoxLayout* page, const QString& failureName, QWidget* form);
    // Shows the view of the status; while the form is away the keyboard waits on `holder`, and comes back
    // to where it was in the form.
    void show(ProcessStatus status, QWidget* holder) const;

private:
    QWidget* m_loading = nullptr;
    QWidget* m_failure = nullptr;
    QWidget* m_form = nullptr;
};

// Swaps a page's content for a new, empty column: how a page builds a new shape.
QVBoxLayout* replaceContent(QWidget* page, QWidget*& content, int topMargin = 10);

// A measuring-option page of a controller: its content is built once per shape (what decides which
// widgets it has: the status, the rows a value shows or hides) and after a language change; every
// other change of the state is set on the built widgets, so an edit, a save or a value the instrument
// gives keeps the focus, the caret, an open list and the scroll.
class ShapedSettingsPage : public QWidget {
public:
    explicit ShapedSettingsPage(QWidget* parent = nullptr);

protected:
    // Call once from the page's constructor.
    void followController(StateControllerBase& controller);
    // True when the built widgets fit the state; a page notes the state's shape when it answers false.
    virtual bool sameShape() = 0;
    // Builds the widgets of the shape into the emptied content.
    virtual void build(QVBoxLayout* column) = 0;
    // Sets the built widgets from the state.
    virtual void refresh() = 0;
    // Builds the content again at the next change: its shape is no longer what it was.
    void forgetShape() { m_built = false; }

private:
    void update(bool rebuild);
    QWidget* m_content = nullptr;
    bool m_built = false;
};

} // namespace hc
