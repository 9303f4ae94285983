#pragma once
// The moisture meter's two pages in the device-settings dialog: measuring options and material, each
// built once per shape of the moisture settings controller's state and set from it on every other
// change.
#include <QString>
#include <QWidget>
#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include "app/device_settings/moisture_settings_controller.h"
#include "app/device_settings/settings_page_parts.h"

class QGridLayout;
class QLabel;
class QLineEdit;

namespace hc {

class MoistureMeasurementPage : public ShapedSettingsPage {
    Q_OBJECT
public:
    explicit MoistureMeasurementPage(QWidget* parent = nullptr);

private:
    bool sameShape() override;
    void build(QVBoxLayout* column) override;
    void refresh() override;
    ReloadingViews m_views;
    SelectionControl* m_unit = nullptr;
    SelectionControl* m_moistureType = nullptr;
    SelectionControl* m_compensation = nullptr;
    SelectionControl* m_saveSingle = nullptr;
    QLineEdit* m_temperature = nullptr;
    // The manual temperature's row and its save, shown while the compensation is manual.
    QWidget* m_temperatureRow = nullptr;
    QWidget* m_temperatureSave = nullptr;
};

class MoistureMaterialPage : public ShapedSettingsPage {
    Q_OBJECT
public:
    explicit MoistureMaterialPage(QWidget* parent = nullptr);

private:
    bool sameShape() override;
    void build(QVBoxLayout* column) override;
    void refresh() override;
    ReloadingViews m_views;
    std::vector<SelectionControl*> m_lists;
    QWidget* m_customPart = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_registered = nullptr;
    QGridLayout* m_table = nullptr;
    // Number, resistance and moisture of each calibration point.
    std::vector<std::array<QLabel*, 3>> m_points;
};

} // namespace hc
