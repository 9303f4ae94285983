#pragma once
// The moisture meter's two pages in the device-settings dialog: measuring options and material, each
// rebuilt from the moisture settings controller's state.
#include <QPointer>
#include <QWidget>
#include <optional>

#include "app/device_settings/moisture_settings_controller.h"

class QLineEdit;

namespace hc {

class MoistureMeasurementPage : public QWidget {
    Q_OBJECT
public:
    explicit MoistureMeasurementPage(QWidget* parent = nullptr);

private:
    // Rebuilds for a new state, except for the manual temperature the user is typing, which the field
    // already shows: the page updates in place and the caret stays where the user put it.
    void follow();
    void rebuild();
    QWidget* m_content = nullptr;
    // The typed manual temperature survives the rebuilds; it starts empty with the page.
    QString m_typed;
    std::optional<MoistureSettingsState> m_built;
    QPointer<QLineEdit> m_temperatureField;
};

class MoistureMaterialPage : public QWidget {
    Q_OBJECT
public:
    explicit MoistureMaterialPage(QWidget* parent = nullptr);

private:
    void rebuild();
    QWidget* m_content = nullptr;
};

} // namespace hc
