#pragma once
// The thermometers' channels page (state, thermocouple type and offset per channel, the instrument's
// unit) and alarms page (upper and lower limit per channel), both views of the alarm and offset
// controller; the selected channel is shared between them. Choosing another channel sets its values on
// the same rows, so the keyboard stays in the row it was in.
#include <QString>
#include <QWidget>
#include <optional>

#include "app/device_settings/alarm_offset_settings_controller.h"
#include "app/device_settings/settings_page_parts.h"

class QComboBox;
class QObject;
class QPushButton;

namespace hc {

class ToggleSwitch;

// What an offset field shows under it; none while the text is acceptable ("-." passes here).
std::optional<QString> offsetFieldMessage(const QObject* context, const QString& text);
// The same for a limit field, against the range and the other limit field of the channel.
std::optional<QString> limitFieldMessage(const QObject* context, const QString& text, const QString& other,
                                         const LimitRange& range, bool upper);

class ThermometerChannelsPage : public ShapedSettingsPage {
    Q_OBJECT
public:
    explicit ThermometerChannelsPage(QWidget* parent = nullptr);

    struct Shape {
        ProcessStatus status = ProcessStatus::initial;
        bool showable = false;
        std::size_t channels = 0;
        bool operator==(const Shape&) const = default;
    };

private:
    bool sameShape() override;
    void build(QVBoxLayout* column) override;
    void refresh() override;
    Shape m_shape;
    bool m_form = false;
    QComboBox* m_channels = nullptr;
    QComboBox* m_units = nullptr;
    ToggleSwitch* m_channelSwitch = nullptr;
    QComboBox* m_types = nullptr;
    ToggleSwitch* m_offsetSwitch = nullptr;
    CheckedField* m_offset = nullptr;
    QWidget* m_offsetRow = nullptr;
    QPushButton* m_save = nullptr;
};

class ThermometerAlarmsPage : public ShapedSettingsPage {
    Q_OBJECT
public:
    explicit ThermometerAlarmsPage(QWidget* parent = nullptr);

private:
    bool sameShape() override;
    void build(QVBoxLayout* column) override;
    void refresh() override;
    // Against the range and the other limit as they are now.
    std::optional<QString> limitMessage(const QString& text, bool upper) const;
    ThermometerChannelsPage::Shape m_shape;
    bool m_form = false;
    QComboBox* m_channels = nullptr;
    ToggleSwitch* m_upperSwitch = nullptr;
    CheckedField* m_upper = nullptr;
    QWidget* m_upperRow = nullptr;
    ToggleSwitch* m_lowerSwitch = nullptr;
    CheckedField* m_lower = nullptr;
    QWidget* m_lowerRow = nullptr;
    QPushButton* m_save = nullptr;
};

} // namespace hc
