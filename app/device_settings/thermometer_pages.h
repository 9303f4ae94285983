#pragma once
// The thermometers' channels page (state, thermocouple type and offset per channel, the instrument's
// unit) and alarms page (upper and lower limit per channel), both views of the alarm and offset
// controller, rebuilt on every change of its state; the selected channel is shared between them.
#include <QString>
#include <QWidget>
#include <optional>

#include "app/device_settings/alarm_offset_settings_controller.h"

class QObject;

namespace hc {

// What an offset field shows under it; none while the text is acceptable ("-." passes here).
std::optional<QString> offsetFieldMessage(const QObject* context, const QString& text);
// The same for a limit field, against the range and the other limit field of the channel.
std::optional<QString> limitFieldMessage(const QObject* context, const QString& text, const QString& other,
                                         const LimitRange& range, bool upper);

class ThermometerChannelsPage : public QWidget {
    Q_OBJECT
public:
    explicit ThermometerChannelsPage(QWidget* parent = nullptr);

private:
    void rebuild();
    QWidget* m_content = nullptr;
};

class ThermometerAlarmsPage : public QWidget {
    Q_OBJECT
public:
    explicit ThermometerAlarmsPage(QWidget* parent = nullptr);

private:
    void rebuild();
    QWidget* m_content = nullptr;
};

} // namespace hc
