#pragma once
// The force gauges' three pages behind the general page: measuring options (direction, area, zeros
// threshold, gravity), units (force and area unit) and alarm (mode and limits), all views of the
// force-gauge settings controller. Each is built once per status of its part of the load; every other
// change is set on the built widgets (the alarm mode shows or hides the limit rows), so typing, a save, a
// choice or a unit change keeps the keyboard where it was and an open list open.
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

#include "app/base/process_status.h"
#include "app/device_settings/settings_page_parts.h"

class QObject;
class QPushButton;

namespace hc {

// What an area or zeros-threshold field shows under it; none while the text is acceptable ("-" passes).
std::optional<QString> measuringOptionFieldMessage(const QObject* context, const QString& text);
// The same for the gravity field, which takes 9.800 to 9.9999 only.
std::optional<QString> gravityFieldMessage(const QObject* context, const QString& text);
// The same for a limit field against the other limit's text.
std::optional<QString> forceLimitFieldMessage(const QObject* context, const QString& text,
                                              const QString& other, bool upper);

class ForceGaugeMeasuringOptionsPage : public ShapedSettingsPage {
    Q_OBJECT
public:
    explicit ForceGaugeMeasuringOptionsPage(QWidget* parent = nullptr);

private:
    bool sameShape() override;
    void build(QVBoxLayout* column) override;
    void refresh() override;
    ProcessStatus m_status = ProcessStatus::initial;
    // The rows, for the labels with units; the controls only once loaded.
    QWidget* m_areaRow = nullptr;
    QWidget* m_thresholdRow = nullptr;
    SelectionControl* m_direction = nullptr;
    CheckedField* m_area = nullptr;
    CheckedField* m_threshold = nullptr;
    CheckedField* m_gravity = nullptr;
    QPushButton* m_save = nullptr;
};

class ForceGaugeUnitsPage : public ShapedSettingsPage {
    Q_OBJECT
public:
    explicit ForceGaugeUnitsPage(QWidget* parent = nullptr);

private:
    bool sameShape() override;
    void build(QVBoxLayout* column) override;
    void refresh() override;
    ProcessStatus m_status = ProcessStatus::initial;
    SelectionControl* m_forceUnit = nullptr;
    SelectionControl* m_areaUnit = nullptr;
};

class ForceGaugeAlarmPage : public ShapedSettingsPage {
    Q_OBJECT
public:
    explicit ForceGaugeAlarmPage(QWidget* parent = nullptr);

private:
    bool sameShape() override;
    void build(QVBoxLayout* column) override;
    void refresh() override;
    // Against the other limit's text as it is now, also when its row is hidden.
    std::optional<QString> limitMessage(const QString& text, bool upper) const;
    ProcessStatus m_status = ProcessStatus::initial;
    SelectionControl* m_mode = nullptr;
    // Each limit's divider and row, which the mode shows or hides.
    QList<QWidget*> m_upperRows;
    QList<QWidget*> m_lowerRows;
    CheckedField* m_upper = nullptr;
    CheckedField* m_lower = nullptr;
    QPushButton* m_save = nullptr;
};

} // namespace hc
