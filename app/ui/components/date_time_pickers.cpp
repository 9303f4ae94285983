#include "app/ui/components/date_time_pickers.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QLocale>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "app/ui/navigation.h"

namespace hc {
namespace {

// The dialog's cancel and confirm buttons; confirming hands `value()` back through the navigator.
template <class Value>
QDialogButtonBox* pickerButtons(QWidget* dialog, Value value, QPushButton*& confirm, QPushButton*& cancel) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel | QDialogButtonBox::Ok);
    confirm = buttons->button(QDialogButtonBox::Ok);
    cancel = buttons->button(QDialogButtonBox::Cancel);
    QObject::connect(confirm, &QPushButton::clicked, dialog,
                     [dialog, value] { navigateBack(dialog, value()); });
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { navigateBack(dialog); });
    markDialogCloseButton(cancel);
    confirm->setDefault(true);
    return buttons;
}

} // namespace

DatePickerDialog::DatePickerDialog(QDate initial, QDate first, QDate last, QWidget* parent)
    : QWidget(parent), m_calendar(new QCalendarWidget) {
    setObjectName(QStringLiteral("datePicker"));
    setAutoFillBackground(true);
    // Pinned to the language's locale: the navigator may keep the locale it was created with, and a
    // calendar whose first weekday changes once it is placed there keeps highlighting the cell of its
    // old layout (a day beside the selected one), where a click on the selected day changes nothing.
    m_calendar->setLocale(QLocale());
    m_calendar->setDateRange(first, last);
    m_calendar->setSelectedDate(std::clamp(initial, first, last));
    m_calendar->setGridVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_calendar);
    layout->addWidget(pickerButtons(
        this, [this] { return QVariant(m_calendar->selectedDate()); }, m_confirm, m_cancel));
}

TimePickerDialog::TimePickerDialog(QTime initial, QWidget* parent) : QWidget(parent), m_time(new QTimeEdit) {
    setObjectName(QStringLiteral("timePicker"));
    setAutoFillBackground(true);
    m_time->setDisplayFormat(QStringLiteral("HH:mm"));
    m_time->setTime(initial);
    QFont font = m_time->font();
    font.setPointSizeF(font.pointSizeF() * 2);
    m_time->setFont(font);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_time);
    layout->addWidget(pickerButtons(
        this, [this] { return QVariant(m_time->time()); }, m_confirm, m_cancel));
}

QCoro::Task<std::optional<QDate>> showAppDatePicker(const QObject* context, QDate initial, QDate first,
                                                    QDate last) {
    const RouteResult route = showAppDialog(context, new DatePickerDialog(initial, first, last));
    const QVariant chosen = co_await route;
    if (!chosen.isValid()) {
        co_return std::nullopt;
    }
    co_return chosen.toDate();
}

QCoro::Task<std::optional<QTime>> showAppTimePicker(const QObject* context, QTime initial) {
    const RouteResult route = showAppDialog(context, new TimePickerDialog(initial));
    const QVariant chosen = co_await route;
    if (!chosen.isValid()) {
        co_return std::nullopt;
    }
    co_return chosen.toTime();
}

} // namespace hc
