#pragma once
// The toolkit's date and time pickers as modal dialogs on the navigator: each answers the chosen value,
// or none when the user cancels or taps beside the dialog.
#include <QCoro/QCoroTask>
#include <QDate>
#include <QTime>
#include <QWidget>
#include <optional>

class QCalendarWidget;
class QPushButton;
class QTimeEdit;

namespace hc {

// A calendar limited to [first, last]; the confirmation hands the selected date back.
class DatePickerDialog : public QWidget {
    Q_OBJECT
public:
    DatePickerDialog(QDate initial, QDate first, QDate last, QWidget* parent = nullptr);

    QCalendarWidget* calendar() const { return m_calendar; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    QCalendarWidget* m_calendar;
    QPushButton* m_confirm;
    QPushButton* m_cancel;
};

// Hours and minutes on the 24-hour clock; the confirmation hands the time back.
class TimePickerDialog : public QWidget {
    Q_OBJECT
public:
    explicit TimePickerDialog(QTime initial, QWidget* parent = nullptr);

    QTimeEdit* timeEdit() const { return m_time; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    QTimeEdit* m_time;
    QPushButton* m_confirm;
    QPushButton* m_cancel;
};

// An initial date outside [first, last] starts at the nearer end.
QCoro::Task<std::optional<QDate>> showAppDatePicker(const QObject* context, QDate initial, QDate first,
                                                    QDate last);
QCoro::Task<std::optional<QTime>> showAppTimePicker(const QObject* context, QTime initial);

} // namespace hc
