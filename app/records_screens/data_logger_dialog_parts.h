#pragma once
// What the two data-logger dialogs share: the input patterns and the complete-number test, the mode
// names, the title row, the label and value row, the outlined date-time button with its choice through
// the date and time pickers, the number field with its filter and validation, and the unit drop-down.
#include <QCoro/QCoroTask>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QString>
#include <QValidator>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "app/drivers/date_time.h"
#include "app/drivers/setting_types.h"

class QComboBox;

namespace hc {

class AppLocalizations;

inline constexpr const char* kMinutesPattern = "^([1-5]?[0-9]|59)$";
inline constexpr const char* kHoursPattern = "^(0?[1-9]|1[0-2])$";
inline constexpr const char* kLimitPattern = "^-?\\d{0,6}([.,]\\d{0,3})?$";
inline constexpr const char* kLoggerIconAsset = "assets/icons/Norvell-Icons_Measuring-Active.svg";
inline constexpr const char* kPlayIconAsset = "assets/icons/Norvell-Icons_Play-Active.svg";
inline constexpr const char* kStopIconAsset = "assets/icons/Norvell-Icons_Stop-Active.svg";
inline constexpr int kLoggerContentWidth = 450;

// False for "", "-", ".", ",", "-," and "-."; true for every other text.
bool isCompleteNumberText(const QString& text);

// Each mode with its catalog name, in the modes' order.
std::vector<std::pair<DataLoggerMode, QString>> dataLoggerModeLabels(const AppLocalizations& l10n);

// Admits a text the pattern matches, and the empty text (which the field's validation then refuses);
// any other change is not taken.
class PatternFilter : public QValidator {
    Q_OBJECT
public:
    explicit PatternFilter(const QString& pattern, QObject* parent = nullptr);
    State validate(QString& input, int& position) const override;
    QString pattern() const { return m_pattern.pattern(); }

private:
    QRegularExpression m_pattern;
};

// The measuring icon, the logger-settings title and the close button, which closes the dialog through
// the navigator.
QWidget* loggerTitleRow(QWidget* dialog, const AppLocalizations& l10n);

// The label in two fifths of the width, the value in three fifths.
QWidget* labelledRow(const QString& label, QWidget* value);
// The value in the right three fifths, nothing on the left.
QWidget* rightPart(QWidget* value);

// A drop-down of the offered modes by name, showing `shown` (no selection when it is not offered);
// choosing one runs the action with it.
QComboBox* modeDropdown(const AppLocalizations& l10n, const std::vector<DataLoggerMode>& offered,
                        DataLoggerMode shown, std::function<void(DataLoggerMode)> onChosen);
// The units "s", "min" and "h", showing `shown`; choosing runs the action with the unit's text.
QComboBox* unitDropdown(const std::string& shown, std::function<void(const std::string&)> onChosen);

// The outlined button showing a date-time ("dd.MM.yyyy - HH:mm:ss"); pressing it runs the date-time choice
// from that value and hands the chosen date-time to the action.
class DateTimeButton : public QPushButton {
    Q_OBJECT
public:
    DateTimeButton(const DateTime& value, std::function<void(const DateTime&)> onChosen,
                   QWidget* parent = nullptr);

private:
    DateTime m_value;
};

// The date picker from the value's date (today when it lies before today; `today` is the first date
// offered) up to 1 January 2101, then the time picker at the value's hour and minute; the chosen day at
// the chosen time with seconds 0, or none when either picker was cancelled.
QCoro::Task<std::optional<DateTime>> chooseDateTime(const QObject* context, DateTime initial,
                                                    QDate today = QDate::currentDate());

// A text field with a pattern filter and, below it, the invalid-number text while its text is not
// complete (checked on every change and on `validate`). Every change runs `onEdited` with the new text
// first; a change to a complete text then runs `onComplete` with it.
class NumberField : public QWidget {
    Q_OBJECT
public:
    using TextAction = std::function<void(const QString&)>;
    NumberField(const QString& text, const QString& pattern, const QString& invalidText, TextAction onEdited,
                TextAction onComplete, QWidget* parent = nullptr);

    QLineEdit* edit() const { return m_edit; }
    // The pattern the field admits from now on.
    void setPattern(const QString& pattern);
    // Shows or hides the invalid-number text; true when the text is complete.
    bool validate();
    bool showsInvalidText() const { return !m_invalid->isHidden(); }

private:
    QLineEdit* m_edit;
    QLabel* m_invalid;
};

} // namespace hc
