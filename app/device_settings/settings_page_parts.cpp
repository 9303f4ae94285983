/*
 * Supplies widgets that are built once and then updated in place. A state change enters
 * ShapedSettingsPage::update, which replaces the content only for a new shape or language and then
 * calls refresh to set the values. Input travels the other way: a field stores its text in the
 * shared model before reporting the edit, while a drop-down reports the choice and falls back to
 * the value last set on it. ReloadingViews instead keeps its form alive and switches between three
 * views.
 */
#include "app/device_settings/settings_page_parts.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/device_settings/device_settings_dialog.h"
#include "app/l10n/localization_scope.h"
#include "app/ui/components/dropdowns.h"
#include "app/ui/components/focus_keeping.h"
#include "app/ui/components/form_rows.h"
#include "app/ui/components/indicators.h"
#include "app/ui/components/styles.h"
#include "app/ui/follow_language.h"
#include "app/ui/theme.h"

namespace hc {
namespace {

const QColor kSavedGreen(0x2e, 0x7d, 0x32);

} // namespace

// The row leaves the control's height alone, so that a CheckedField can grow when its message
// appears under the input.
QWidget* settingsRow(const QString& label, QWidget* control) {
    auto* line = new QWidget;
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->addWidget(new ElidedLabel(label, nullptr, kSettingsLabelLines), 2);
    layout->addWidget(control, 3);
    return line;
}

QFrame* settingsDivider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    QPalette colours = line->palette();
    colours.setColor(QPalette::WindowText, currentTheme().scheme.outline);
    line->setPalette(colours);
    return line;
}

QStringList textList(std::initializer_list<const char*> texts) {
    QStringList list;
    for (const char* text : texts) {
        list.push_back(QString::fromUtf8(text));
    }
    return list;
}

std::optional<QString> requiredValueMessage(const QObject* context, const QString& text) {
    if (text.isEmpty()) {
        return localizationsOf(context).pleaseEnterValue();
    }
    return std::nullopt;
}

// Compares the whole text: "-." is incomplete, while "-.5" and "0." are not.
bool isIncompleteNumber(const QString& text) {
    static const QStringList forms{QString(),           QStringLiteral("-"),  QStringLiteral("."),
                                   QStringLiteral(","), QStringLiteral("-,"), QStringLiteral("-.")};
    return forms.contains(text);
}

// The field starts on an empty text of its own, so m_text is never null and edits made before
// follow have a place to go.
CheckedField::CheckedField(const QString& name, const QString& pattern, InputFilter filter, FieldCheck check,
                           std::function<void()> edited, QWidget* parent)
    : QWidget(parent), m_field(new QLineEdit), m_message(new QLabel),
      m_text(std::make_shared<EditableText>()), m_check(std::move(check)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    m_field->setObjectName(name);
    m_field->setFixedHeight(kSettingsRowHeight);
    const QRegularExpression accepted(pattern);
    // Only the refusing filter installs a validator. It anchors the pattern itself and also admits
    // text that could still become a match.
    if (filter == InputFilter::refuse) {
        m_field->setValidator(new QRegularExpressionValidator(accepted, m_field));
    }
    m_field->setStyleSheet(settingsInputDecoration(m_field, QStringLiteral("QLineEdit")));
    m_message->setObjectName(name + QStringLiteral("Message"));
    m_message->setStyleSheet(QStringLiteral("color: %1;").arg(currentTheme().scheme.error.name()));
    m_message->hide();
    column->addWidget(m_field);
    column->addWidget(m_message);
    // setText does not raise textEdited, so neither clearing the field below nor follow comes back
    // into this handler.
    connect(m_field, &QLineEdit::textEdited, this,
            [this, accepted, filter, edited = std::move(edited)](const QString& typed) {
                QString kept = typed;
                // match searches anywhere in the text, so a pattern meant for the whole text must
                // bring its own anchors. With ^[0-9]*$, typing "12a" leaves the field, the model
                // and the checked text all empty.
                if (filter == InputFilter::clear && !accepted.match(typed).hasMatch()) {
                    kept.clear();
                    m_field->setText(kept);
                }
                // Stored before the check, because show compares the model's text to tell whether
                // an unread field was touched; with the old text a message could be held back.
                m_text->text = kept.toStdString();
                // Plain check would name the constructor's parameter, which has been moved from,
                // instead of the method.
                this->check();
                if (edited) {
                    edited();
                }
            });
}

// The model is shared, not copied, so later edits land in the state's own text. A null model is
// replaced by an empty one.
void CheckedField::follow(const EditableTextModel& text) {
    m_text = text ? text : std::make_shared<EditableText>();
    const QString shown = QString::fromStdString(m_text->text);
    // setText would move the caret to the end and drop the undo history even for the same text.
    if (m_field->text() != shown) {
        m_field->setText(shown);
    }
    m_field->setPlaceholderText(m_text->unread ? localizationsOf(this).notAvailable() : QString());
}

bool CheckedField::show(const std::optional<QString>& checked) const {
    // An unread model from readNumberModel has both texts empty, so a required-value message is
    // suppressed and the field passes. Typing "5" makes the texts differ and the check counts;
    // deleting it again restores the exemption.
    const bool unreadAsLoaded = m_text->unread && m_text->text == m_text->numberText;
    const std::optional<QString> shown = unreadAsLoaded ? std::nullopt : checked;
    m_message->setText(shown.value_or(QString()));
    m_message->setVisible(shown.has_value());
    return !shown;
}

bool CheckedField::check() const {
    // Takes the text from the widget, not the model; without a check function the field passes and
    // any message is hidden.
    return show(m_check ? m_check(m_field->text()) : std::nullopt);
}

SelectionControl::SelectionControl(const QString& name, const QStringList& values,
                                   std::function<void(const QString&)> chosen,
                                   std::function<QString(const QString&)> label, QWidget* parent)
    : QWidget(parent), m_box(new QComboBox), m_missing(new QLabel), m_label(std::move(label)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_box->setObjectName(name);
    m_box->setFixedHeight(kSettingsRowHeight);
    // The row gives the width; long entries do not widen it.
    m_box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_box->setMinimumContentsLength(3);
    m_box->setStyleSheet(arrowStyle() + settingsInputDecoration(m_box, QStringLiteral("QComboBox")));
    // The label shares the list's object name, since setValue shows just one of the two at a time.
    m_missing->setObjectName(name);
    m_missing->setFixedHeight(kSettingsRowHeight);
    m_missing->hide();
    layout->addWidget(m_box);
    layout->addWidget(m_missing);
    // Needs m_label, which the initializer list has already set. Until setValue is called the
    // value is empty, and the list marks no entry unless one has that value.
    setValues(values);
    // activated reports the user's choices only, including the entry that was already current.
    connect(m_box, &QComboBox::activated, this, [this, chosen = std::move(chosen)](int index) {
        // The callback may destroy this control, for example through a rebuild, so members are
        // touched afterwards only if it still exists.
        const QPointer<SelectionControl> still(this);
        if (chosen) {
            chosen(m_box->itemData(index).toString());
        }
        if (still) {
            const QSignalBlocker quiet(m_box);
            // The box has already moved to the clicked entry. If m_value is "A" and "B" was
            // picked, it returns to "A" unless the callback led to setValue("B") in the meantime.
            m_box->setCurrentIndex(m_box->findData(m_value));
        }
    });
}

void SelectionControl::setValues(const QStringList& values) {
    QStringList present;
    for (int i = 0; i < m_box->count(); ++i) {
        present.push_back(m_box->itemData(i).toString());
    }
    // An unchanged list is not refilled, which would close an open popup. Only the values are
    // compared, not their labels, so new label texts for the same values need a new control.
    if (present != values) {
        const QSignalBlocker quiet(m_box);
        m_box->clear();
        for (const QString& entry : values) {
            m_box->addItem(m_label ? m_label(entry) : entry, entry);
        }
    }
    // Clearing the box lost its current entry, so the held value is marked again.
    setValue(m_value);
}

void SelectionControl::setValue(const QString& value) {
    m_value = value;
    const bool missing = value == QStringLiteral("N/A");
    if (missing) {
        m_missing->setText(localizationsOf(this).notAvailable());
    }
    m_missing->setVisible(missing);
    m_box->setVisible(!missing);
    const QSignalBlocker quiet(m_box);
    // findData gives -1 for a value not in the list, and the box then shows no entry. m_value
    // keeps it, so a later setValues that includes it marks it.
    m_box->setCurrentIndex(m_box->findData(value));
}

// A true result means the column is filled, so the caller should add no form to it. The equal
// stretches above and below centre the content vertically.
bool settingsStatusShown(const QObject* context, QVBoxLayout* column, ProcessStatus status) {
    if (status == ProcessStatus::loading) {
        column->addStretch(1);
        column->addWidget(new LoadingIndicator, 0, Qt::AlignCenter);
        column->addStretch(1);
        return true;
    }
    if (status == ProcessStatus::failure) {
        auto* message = new QLabel(localizationsOf(context).settingsNotAvailable());
        message->setObjectName(QStringLiteral("settingsNotAvailable"));
        message->setWordWrap(true);
        message->setAlignment(Qt::AlignCenter);
        column->addStretch(1);
        column->addWidget(message);
        column->addStretch(1);
        return true;
    }
    return false;
}

QPushButton* settingsSaveButton(const QObject* context, bool saved, std::function<void()> pressed) {
    auto* button = new QPushButton;
    button->setObjectName(QStringLiteral("saveButton"));
    // The page's catalog: the button has no window yet.
    button->setProperty("savedText", localizationsOf(context).saved() + QStringLiteral(" ✓"));
    button->setProperty("saveText", localizationsOf(context).save());
    // A new button has no "saved" property yet, so this first call sets the text and style for
    // either value.
    showSaved(button, saved);
    QObject::connect(button, &QPushButton::clicked, button, std::move(pressed));
    return button;
}

// Works on buttons from settingsSaveButton, which carry both texts as properties. These are fixed
// when the button is made, so a language change needs a new button.
void showSaved(QPushButton* button, bool saved) {
    const QVariant was = button->property("saved");
    // Refreshing with an unchanged flag leaves the button alone and spares it a new style sheet.
    if (was.isValid() && was.toBool() == saved) {
        return;
    }
    button->setProperty("saved", saved);
    if (saved) {
        button->setText(button->property("savedText").toString());
        button->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; padding: 6px; }").arg(kSavedGreen.name()));
    } else {
        button->setText(button->property("saveText").toString());
        button->setStyleSheet(filledButtonStyle(button));
    }
}

void setRowLabel(QWidget* row, const QString& label) {
    // The label is a direct child of the row, so the search stops there and cannot pick up a label
    // inside the control. A row without one is left as it is.
    if (auto* shown = row->findChild<ElidedLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        shown->setFullText(label);
    }
}

// The column must already be installed on its widget, which parentWidget returns for the catalog
// lookup. Call this before show, which uses the three pointers without a test.
void ReloadingViews::build(QVBoxLayout* page, const QString& failureName, QWidget* form) {
    page->setContentsMargins(0, 0, 0, 0);
    m_loading = new LoadingIndicator;
    page->addWidget(m_loading, 1);
    auto* failure = new QLabel(localizationsOf(page->parentWidget()).failedToLoadData());
    failure->setObjectName(failureName);
    failure->setAlignment(Qt::AlignCenter);
    m_failure = failure;
    page->addWidget(m_failure, 1);
    m_form = form;
    page->addWidget(m_form, 1);
}

void ReloadingViews::show(ProcessStatus status, QWidget* holder) const {
    m_loading->setVisible(status == ProcessStatus::loading);
    m_failure->setVisible(status == ProcessStatus::failure);
    // Any status other than loading and failure shows the form. It is hidden rather than deleted,
    // so its widgets keep their contents through a reload.
    setVisibleKeepingFocus(m_form, status != ProcessStatus::loading && status != ProcessStatus::failure,
                           holder);
}

// Needs a layout on the page and accepts null content for the first build. Unlike freshContent, it
// does not note the focus.
QVBoxLayout* replaceContent(QWidget* page, QWidget*& content, int topMargin) {
    if (content != nullptr) {
        content->hide();
        page->layout()->removeWidget(content);
        // Deferred because the call may come from a signal of a widget inside the old content.
        content->deleteLater();
    }
    content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, topMargin, 0, 0);
    page->layout()->addWidget(content);
    return column;
}

ShapedSettingsPage::ShapedSettingsPage(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

// A second call would connect the page twice and update it twice per change. A language change
// forces a build, since texts such as those of the save button are taken from the catalog at build
// time.
void ShapedSettingsPage::followController(StateControllerBase& controller) {
    connect(&controller, &StateControllerBase::stateChanged, this, [this] { update(false); });
    followLanguage(this, [this] { update(true); });
}

void ShapedSettingsPage::update(bool rebuild) {
    // sameShape() notes the state's shape, so it is asked before every build too.
    const bool same = sameShape();
    // A build happens on request, the first time, after forgetShape, or when the shape differs.
    if (rebuild || !m_built || !same) {
        build(replaceContent(this, m_content));
        m_built = true;
    }
    // Runs after a build as well, so build can leave the values to refresh.
    refresh();
}

} // namespace hc
