/*
 * Supplies the widgets and text checks that the data-logger dialogs build their rows from; the
 * factory functions return widgets without a parent, which the caller's layout adopts. Choices
 * leave through callbacks, so these parts know no controller. In NumberField a keystroke passes
 * PatternFilter, then the edited action, then the completeness test, and only then the complete
 * action. DateTimeButton launches a coroutine that awaits the date picker and then the time
 * picker, and calls back only when both gave a value.
 */
#include "app/records_screens/data_logger_dialog_parts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "app/base/launch.h"
#include "app/l10n/localization_scope.h"
#include "app/records/export_texts.h"
#include "app/ui/components/date_time_pickers.h"
#include "app/ui/components/dropdowns.h"
#include "app/ui/components/page_header.h"
#include "app/ui/components/styles.h"
#include "app/ui/components/svg_icon.h"
#include "app/ui/navigation.h"
#include "app/ui/theme.h"

namespace hc {
namespace {

constexpr int kTitleIconSize = 30;

QString rgbText(const QColor& colour) {
    return colour.name(QColor::HexRgb);
}

} // namespace

bool isCompleteNumberText(const QString& text) {
    // These are the texts without a digit that kLimitPattern admits while a number is being typed.
    // A limit such as "-.5" has a digit and counts as complete.
    static const QStringList incomplete = {QString(),           QStringLiteral("-"),  QStringLiteral("."),
                                           QStringLiteral(","), QStringLiteral("-,"), QStringLiteral("-.")};
    return !incomplete.contains(text);
}

std::vector<std::pair<DataLoggerMode, QString>> dataLoggerModeLabels(const AppLocalizations& l10n) {
    return {{DataLoggerMode::manual, l10n.manually()},
            {DataLoggerMode::dateAndTime, l10n.dateAndTimeText()},
            {DataLoggerMode::limit, l10n.limit()},
            {DataLoggerMode::duration, l10n.duration()}};
}

PatternFilter::PatternFilter(const QString& pattern, QObject* parent)
    : QValidator(parent), m_pattern(pattern) {}

QValidator::State PatternFilter::validate(QString& input, int&) const {
    // The minutes and hours patterns do not match an empty text. Calling it invalid would keep the
    // user from deleting the last digit.
    if (input.isEmpty()) {
        return Intermediate;
    }
    // A text that does not match is refused at once, so each step of typing has to match by
    // itself. Under kHoursPattern "12" gets in by way of "1", while "13" stops at "1".
    return m_pattern.match(input).hasMatch() ? Acceptable : Invalid;
}

QWidget* loggerTitleRow(QWidget* dialog, const AppLocalizations& l10n) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(
        new SvgIcon(QString::fromLatin1(kLoggerIconAsset), {kTitleIconSize, kTitleIconSize}, true));
    auto* title = new QLabel(l10n.dataLoggerSettings());
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setFont(currentTheme().font(currentTheme().text.titleMedium));
    layout->addWidget(title);
    layout->addStretch(1);
    // The dialog pointer is not guarded, so this row has to live inside the dialog it closes.
    auto* close = new CloseIconButton([dialog] { navigateBack(dialog); });
    close->setObjectName(QStringLiteral("closeButton"));
    markDialogCloseButton(close);
    layout->addWidget(close);
    return row;
}

QWidget* labelledRow(const QString& label, QWidget* value) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    auto* text = new QLabel(label);
    // By default a QLabel guesses whether its text is rich text. Plain text shows a character such
    // as < as it is.
    text->setTextFormat(Qt::PlainText);
    layout->addWidget(text, 2);
    layout->addWidget(value, 3);
    return row;
}

QWidget* rightPart(QWidget* value) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    // The same 2 to 3 split as labelledRow, so a detail lines up under the value it belongs to.
    layout->addStretch(2);
    layout->addWidget(value, 3);
    return row;
}

QComboBox* modeDropdown(const AppLocalizations& l10n, const std::vector<DataLoggerMode>& offered,
                        DataLoggerMode shown, std::function<void(DataLoggerMode)> onChosen) {
    auto* box = new QComboBox;
    box->setStyleSheet(arrowStyle());
    int current = -1;
    // The entries follow the order of dataLoggerModeLabels, whatever the order of the offered
    // modes.
    for (const auto& [mode, label] : dataLoggerModeLabels(l10n)) {
        if (std::find(offered.begin(), offered.end(), mode) == offered.end()) {
            continue;
        }
        if (mode == shown) {
            // The count before adding is the index the entry will get. With manual, date and time,
            // and duration offered, duration gets index 2, although it is fourth among the labels.
            current = box->count();
        }
        // The index does not identify the mode once some are left out, so the entry carries a
        // number that the handler below casts back to the mode.
        box->addItem(label, position(mode));
    }
    box->setCurrentIndex(current);
    // activated comes from the user's choice only, also when the entry already shown is chosen
    // again; setting the index in code does not run the action.
    QObject::connect(box, &QComboBox::activated, box, [box, onChosen = std::move(onChosen)](int index) {
        onChosen(static_cast<DataLoggerMode>(box->itemData(index).toInt()));
    });
    return box;
}

QComboBox* unitDropdown(const std::string& shown, std::function<void(const std::string&)> onChosen) {
    auto* box = new QComboBox;
    box->setStyleSheet(arrowStyle());
    box->addItems({QStringLiteral("s"), QStringLiteral("min"), QStringLiteral("h")});
    // A text outside the three units gives -1, so nothing is selected.
    box->setCurrentIndex(box->findText(QString::fromStdString(shown)));
    QObject::connect(box, &QComboBox::activated, box, [box, onChosen = std::move(onChosen)](int index) {
        onChosen(box->itemText(index).toStdString());
    });
    return box;
}

DateTimeButton::DateTimeButton(const DateTime& value, std::function<void(const DateTime&)> onChosen,
                               QWidget* parent)
    : QPushButton(QString::fromStdString(formatExportDateTime(value)), parent), m_value(value) {
    setObjectName(QStringLiteral("dateTimeButton"));
    const QColor primary = currentTheme().scheme.primary;
    setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 6px 10px; border: 1px solid %1;"
                                 " border-radius: %2px; color: %1; background: transparent; }"
                                 "QPushButton:disabled { border: none; }")
                      .arg(rgbText(primary))
                      .arg(currentTheme().cornerRadius));
    connect(this, &QPushButton::clicked, this, [this, onChosen = std::move(onChosen)] {
        // Everything the coroutine needs goes in as parameters, which its frame keeps. Captures
        // would stay in the closure, which is gone when this click handler returns, long before
        // the pickers answer.
        auto choosing = [](QPointer<QWidget> self, DateTime initial,
                           std::function<void(const DateTime&)> onChosen) -> QCoro::Task<> {
            auto pickingTask = chooseDateTime(self, initial);
            const std::optional<DateTime> chosen = co_await std::move(pickingTask);
            // The button may be gone by now, for example when its dialog rebuilt its rows while a
            // picker was open; the choice is then dropped.
            if (chosen && self) {
                onChosen(*chosen);
            }
        };
        launch(choosing(this, m_value, onChosen), "Choosing a date and time");
    });
}

QCoro::Task<std::optional<DateTime>> chooseDateTime(const QObject* context, DateTime initial, QDate today) {
    const QPointer<const QObject> guard(context);
    const QDate initialDate(initial.year(), initial.month(), initial.day());
    auto datePicking = showAppDatePicker(context, std::max(initialDate, today), today, QDate(2101, 1, 1));
    const std::optional<QDate> date = co_await std::move(datePicking);
    if (!date || !guard) {
        co_return std::nullopt;
    }
    auto timePicking = showAppTimePicker(guard, QTime(initial.hour(), initial.minute()));
    const std::optional<QTime> time = co_await std::move(timePicking);
    // The context is not used after this wait, so the guard needs no second test.
    if (!time) {
        co_return std::nullopt;
    }
    co_return DateTime(date->year(), date->month(), date->day(), time->hour(), time->minute(), 0);
}

NumberField::NumberField(const QString& text, const QString& pattern, const QString& invalidText,
                         TextAction onEdited, TextAction onComplete, QWidget* parent)
    : QWidget(parent), m_edit(new QLineEdit(text)), m_invalid(new QLabel(invalidText)) {
    setObjectName(QStringLiteral("numberField"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_edit->setValidator(new PatternFilter(pattern, m_edit));
    layout->addWidget(m_edit);
    m_invalid->setObjectName(QStringLiteral("invalidNumberText"));
    m_invalid->setWordWrap(true);
    m_invalid->setStyleSheet(QStringLiteral("color: %1;").arg(rgbText(currentTheme().scheme.error)));
    layout->addWidget(m_invalid);
    m_invalid->hide();
    connect(m_edit, &QLineEdit::textEdited, this,
            [this, onEdited = std::move(onEdited), onComplete = std::move(onComplete)](const QString& now) {
                // The edited action may be empty, as the limit field passes it. The complete
                // action is called without a test and has to be given.
                if (onEdited) {
                    onEdited(now);
                }
                if (validate()) {
                    onComplete(now);
                }
            });
}

void NumberField::setPattern(const QString& pattern) {
    // validator() returns a const pointer, while the replaced filter has to be deleted below.
    auto* filter = qobject_cast<PatternFilter*>(const_cast<QValidator*>(m_edit->validator()));
    if (filter == nullptr || filter->pattern() != pattern) {
        // The new filter is set before the old one is deleted, so the field does not point to a
        // deleted validator. An unchanged pattern skips both, which matters because showIntervals
        // calls this on each update.
        m_edit->setValidator(new PatternFilter(pattern, m_edit));
        delete filter;
    }
}

bool NumberField::validate() {
    // Tests completeness only; whether the text fits the pattern is the filter's part.
    const bool complete = isCompleteNumberText(m_edit->text());
    m_invalid->setHidden(complete);
    return complete;
}

} // namespace hc
