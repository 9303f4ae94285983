/*
 * Builds the widgets of a settings page whose content is thrown away and made again on each
 * rebuild. A rebuild begins with freshContent, which notes the focused field and retires the old
 * content. Rows, fields and buttons then go into the column it returns, and restoreFocus closes
 * the round. Typed text survives because each field writes straight into the shared editable text,
 * from which the next field is filled.
 */
#include "app/device_settings/settings_form_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "app/device_settings/device_settings_dialog.h"
#include "app/l10n/localization_scope.h"
#include "app/ui/components/form_rows.h"
#include "app/ui/components/styles.h"
#include "app/ui/theme.h"

namespace hc {
namespace {

const QColor kSavedGreen(0x2e, 0x7d, 0x32);

} // namespace

QWidget* settingsRow(const QString& label, QWidget* editor) {
    auto* line = new QWidget;
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->addWidget(new ElidedLabel(label), 2);
    editor->setFixedHeight(kSettingsRowHeight);
    layout->addWidget(editor, 3);
    return line;
}

QFrame* thinDivider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    // A plain frame line is drawn in the palette's WindowText colour, so that role carries the
    // outline colour.
    QPalette colours = line->palette();
    colours.setColor(QPalette::WindowText, currentTheme().scheme.outline);
    line->setPalette(colours);
    return line;
}

// Building a field runs no check: the message stays hidden until the first edit or a call of
// showCheck. Both check and edited must be set, since they are called without a test and an empty
// std::function throws.
CheckedField checkedField(const QString& name, const EditableTextModel& text, const QString& pattern,
                          std::function<std::optional<QString>(const QString&)> check,
                          std::function<void()> edited) {
    auto* widget = new QWidget;
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* field = new QLineEdit(QString::fromStdString(text->text));
    field->setObjectName(name);
    field->setFixedHeight(kSettingsRowHeight);
    // The validator also lets through text that could still grow into a match, so check has to
    // cope with half-typed input.
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), field));
    field->setStyleSheet(settingsInputDecoration(field, QStringLiteral("QLineEdit")));
    auto* message = new QLabel;
    message->setObjectName(name + QStringLiteral("Message"));
    message->setStyleSheet(QStringLiteral("color: %1;").arg(currentTheme().scheme.error.name()));
    message->hide();
    column->addWidget(field);
    column->addWidget(message);
    // textEdited fires for the user's edits only, not for setText. The lambda holds its own
    // reference to the text, and the connection ends with the field.
    QObject::connect(field, &QLineEdit::textEdited, field,
                     [text, message, check, edited = std::move(edited)](const QString& typed) {
                         text->text = typed.toStdString();
                         const auto shown = check(typed);
                         message->setText(shown.value_or(QString()));
                         message->setVisible(shown.has_value());
                         // Runs last, when the text and the message are up to date. It may lead to
                         // a rebuild, which the field outlives until the event loop because
                         // freshContent uses deleteLater.
                         edited();
                     });
    return {field, message, widget};
}

bool showCheck(const CheckedField& field, const std::optional<QString>& shown) {
    field.message->setText(shown.value_or(QString()));
    field.message->setVisible(shown.has_value());
    return !shown;
}

QPushButton* settingsSaveButton(const QObject* context, bool saved, std::function<void()> pressed) {
    auto* button = new QPushButton;
    button->setObjectName(QStringLiteral("saveButton"));
    if (saved) {
        button->setText(localizationsOf(context).saved() + QStringLiteral(" ✓"));
        button->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; padding: 6px; }").arg(kSavedGreen.name()));
    } else {
        button->setText(QStringLiteral("Save"));
        button->setStyleSheet(filledButtonStyle(button));
    }
    QObject::connect(button, &QPushButton::clicked, button, std::move(pressed));
    return button;
}

QLabel* failedToLoadMessage(const QObject* context) {
    auto* message = new QLabel(localizationsOf(context).failedToLoadData());
    message->setObjectName(QStringLiteral("failedToLoad"));
    message->setWordWrap(true);
    return message;
}

// The page must already have a layout. The caller's content pointer is replaced in place, and null
// is accepted for the first build.
QVBoxLayout* freshContent(QWidget* page, QWidget*& content, QString& focused) {
    focused.clear();
    if (content != nullptr) {
        // focusWidget alone names the child that last took the focus within the content, even if
        // the keyboard is elsewhere now; hasFocus rules that out.
        if (QWidget* focus = content->focusWidget(); focus != nullptr && focus->hasFocus()) {
            focused = focus->objectName();
        }
        // Deletion waits for the event loop, as the rebuild may come from a signal of one of these
        // widgets. Hiding and removing the content first keeps it from showing beside the new one
        // until then.
        content->hide();
        page->layout()->removeWidget(content);
        content->deleteLater();
    }
    content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 10, 0, 0);
    page->layout()->addWidget(content);
    return column;
}

void restoreFocus(QWidget* content, const QString& focused) {
    // Empty when nothing had the focus or the focused widget had no name; a null name would make
    // findChild match any field.
    if (focused.isEmpty()) {
        return;
    }
    // Only line edits get the focus back: after a press on the save button its name is noted, but
    // finds no field here.
    if (auto* field = content->findChild<QLineEdit*>(focused)) {
        field->setFocus();
        // The new field does not know the old caret position, so typing goes on at the end, with
        // nothing selected.
        field->end(false);
    }
}

} // namespace hc
