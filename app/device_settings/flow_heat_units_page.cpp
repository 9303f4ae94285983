/*
 * Turns the flow meter's units state into one row per quantity and sends each choice back to
 * FlowHeatUnitsController as an event. The page keeps three steps apart: sameShape records the
 * status and whether the flow rate is readable, build makes the widgets for that shape, and
 * refresh writes the state's values into them. Build and refresh share the order of m_units, and
 * the flow rate stands outside it because its unit is split over two lists. A new state also
 * passes through forward, which hands the units on to the temperature and alarm controllers.
 */
#include "app/device_settings/flow_heat_units_page.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>
#include <optional>
#include <string>

#include "app/device_settings/device_settings_dialog.h"
#include "app/device_settings/flow_meter_setup_controllers.h"
#include "app/device_settings/settings_page_parts.h"
#include "app/device_settings/unit_display_label.h"
#include "app/l10n/localization_scope.h"
#include "app/ui/app_scope.h"

namespace hc {
namespace {

// One list serves two rows, the volume itself and the volume part of the flow rate, so a unit
// added here is offered in both.
const QStringList& volumeUnits() {
    static const QStringList units = textList({"m³", "L", "gal", "igl", "mgl", "cf", "bal", "ib", "ob"});
    return units;
}

} // namespace

// The label is compared with catalog texts, not with a key, so a caller has to pass a label taken
// from the same catalog in the same language. Flow rate gives its volume part only; the time part
// has a label of its own. A label that matches nothing gives an empty list.
QStringList flowHeatUnitOptions(const QObject* context, const QString& label) {
    const auto& l = localizationsOf(context);
    const auto measurands = alarmMeasurandDisplayNames(context);
    if (label == measurands.at(AlarmMeasurand::flowVelocity)) {
        return textList({"m/s", "ft/s"});
    }
    if (label == measurands.at(AlarmMeasurand::flowRate) || label == measurands.at(AlarmMeasurand::volume)) {
        return volumeUnits();
    }
    if (label == l.flowRateDenominator()) {
        return textList({"s", "min", "h", "d"});
    }
    if (label == l.temperature()) {
        return textList({"°C", "°F"});
    }
    if (label == measurands.at(AlarmMeasurand::power)) {
        return textList({"W", "kW", "MW", "J/h", "kJ/h", "MJ/h", "Btu/h", "kBtu/h", "Mbtu/h"});
    }
    if (label == measurands.at(AlarmMeasurand::quantityOfHeat)) {
        return textList({"J", "kJ", "MJ", "Wh", "kWh", "MWh", "Btu", "kBtu", "Mbtu"});
    }
    if (label == l.dimension()) {
        return textList({"mm", "in"});
    }
    if (label == l.currency()) {
        return textList({"€", "£", "$", "TL", "zł", "Yuan ¥", "Yen ¥", "dkr"});
    }
    return {};
}

FlowHeatUnitsPage::FlowHeatUnitsPage(QWidget* parent) : ShapedSettingsPage(parent) {
    auto& units = provided<FlowHeatUnitsController>(this);
    // Passed on before the page follows the state itself.
    connect(&units, &StateControllerBase::stateChanged, this, [this] { forward(); });
    // Qt runs slots in the order they were connected, so this call has to stay below the connect
    // for forward() to come first.
    followController(units);
}

void FlowHeatUnitsPage::forward() {
    // Only while the user looks at this page; a failed or unfinished load has no unit to pass on.
    const FlowHeatUnitsState& state = provided<FlowHeatUnitsController>(this).state();
    if (!isVisible() || state.status != ProcessStatus::success) {
        return;
    }
    // The temperature form receives the unit itself, while the alarm form is only told to refresh
    // its unit and gets this page as context.
    provided<FlowMeterTemperatureController>(this).add(TemperatureUnitReceived{state.temperatureUnit});
    provided<FlowMeterAlarmController>(this).add(AlarmUnitRefreshRequested{this});
}

// Stores the new shape even when it differs, because build reads m_shape for the status and for
// the kind of flow-rate control. A flow rate of "N/A" has no slash to split at, so it counts as a
// different shape.
bool FlowHeatUnitsPage::sameShape() {
    const FlowHeatUnitsState& state = provided<FlowHeatUnitsController>(this).state();
    const Shape now{state.status, state.flowRateUnit == "N/A"};
    const bool same = now == m_shape;
    m_shape = now;
    return same;
}

// Clears what an earlier build left before anything can return. While only a status is shown,
// m_form stays false and refresh touches no widget; m_rateMissing must be null again because
// refresh picks its flow-rate branch by it.
void FlowHeatUnitsPage::build(QVBoxLayout* column) {
    m_form = false;
    m_units.clear();
    m_rateVolume = nullptr;
    m_rateTime = nullptr;
    m_rateMissing = nullptr;
    if (settingsStatusShown(this, column, m_shape.status)) {
        return;
    }
    m_form = true;
    const auto& l = localizationsOf(this);
    const auto measurands = alarmMeasurandDisplayNames(this);
    // The callbacks below can run after the controller is gone; the guarded pointer is then null
    // and the choice is dropped.
    const QPointer<FlowHeatUnitsController> controller(&provided<FlowHeatUnitsController>(this));
    const auto labelOf = [this](const QString& unit) {
        return unitDisplayLabel(localizationsOf(this), unit);
    };
    const auto unitList = [&](const QString& name, const QString& label, ChannelType type) {
        return new SelectionControl(
            name, flowHeatUnitOptions(this, label),
            [controller, type](const QString& unit) {
                if (controller) {
                    controller->add(UnitSelected{unit.toStdString(), type});
                }
            },
            labelOf);
    };
    // Each call appends to m_units, so the calls must keep the order of the array in refresh:
    // velocity, volume, temperature, power, heat, dimension, currency.
    const auto unitRow = [&](const QString& name, const QString& label, ChannelType type) {
        m_units.push_back(unitList(name, label, type));
        column->addWidget(settingsRow(label, m_units.back()));
    };

    unitRow(QStringLiteral("flowVelocityUnitList"), measurands.at(AlarmMeasurand::flowVelocity),
            ChannelType::flowVelocity);

    // The flow rate: its volume part and its time part, each chosen against the other part as the state
    // holds it at that moment.
    const QString rateLabel = measurands.at(AlarmMeasurand::flowRate);
    QWidget* rateControl = nullptr;
    if (m_shape.flowRateUnread) {
        // No options and no callback: the list can show the unread value but sends nothing.
        m_rateMissing = new SelectionControl(QStringLiteral("flowRateUnitList"), {}, {});
        rateControl = m_rateMissing;
    } else {
        // Joins the chosen part with the other part of the unit held now. With "m³/h" in the
        // state, choosing "L" as volume sends "L/h", and choosing "min" as time sends "m³/min".
        // Reading the state at the time of the choice keeps an earlier change of the other part.
        const auto choose = [controller](bool volumePart, const QString& chosen) {
            if (!controller) {
                return;
            }
            const QString current = QString::fromStdString(controller->state().flowRateUnit);
            const QString unit = volumePart
                                     ? chosen + QStringLiteral("/") + current.section(QLatin1Char('/'), -1)
                                     : current.section(QLatin1Char('/'), 0, 0) + QStringLiteral("/") + chosen;
            controller->add(UnitSelected{unit.toStdString(), ChannelType::flowRate});
        };
        rateControl = new QWidget;
        auto* pair = new QHBoxLayout(rateControl);
        pair->setContentsMargins(0, 0, 0, 0);
        m_rateVolume = new SelectionControl(
            QStringLiteral("flowRateVolumeList"), flowHeatUnitOptions(this, rateLabel),
            [choose](const QString& unit) { choose(true, unit); }, labelOf);
        m_rateTime = new SelectionControl(
            QStringLiteral("flowRateTimeList"), flowHeatUnitOptions(this, l.flowRateDenominator()),
            [choose](const QString& unit) { choose(false, unit); }, labelOf);
        pair->addWidget(m_rateVolume, 1);
        pair->addWidget(m_rateTime, 1);
    }
    column->addWidget(settingsRow(rateLabel, rateControl));

    unitRow(QStringLiteral("volumeUnitList"), measurands.at(AlarmMeasurand::volume), ChannelType::volume);
    unitRow(QStringLiteral("temperatureUnitList"), l.temperature(), ChannelType::temperature);
    unitRow(QStringLiteral("powerUnitList"), measurands.at(AlarmMeasurand::power), ChannelType::power);
    unitRow(QStringLiteral("heatUnitList"), measurands.at(AlarmMeasurand::quantityOfHeat),
            ChannelType::quantityOfHeat);
    unitRow(QStringLiteral("dimensionUnitList"), l.dimension(), ChannelType::dimension);
    unitRow(QStringLiteral("currencyUnitList"), l.currency(), ChannelType::currency);
    column->addWidget(settingsDivider());

    const QObject* self = this;
    // The pattern allows up to four digits and two decimals after a dot or comma, such as 1234,56.
    // It also matches an empty text, so it does not by itself demand a value.
    m_costs = new CheckedField(
        QStringLiteral("costsField"), QString::fromLatin1(kCostsPerUnitPattern), InputFilter::clear,
        [self](const QString& text) { return requiredValueMessage(self, text); },
        [controller] {
            if (controller) {
                controller->add(CostsPerUnitEdited{});
            }
        });
    m_costsRow = settingsRow(QString(), m_costs);
    column->addWidget(m_costsRow);
    column->addStretch(1);
    // The field is checked first, so a value that fails never leads to a save request.
    m_save = settingsSaveButton(this, false, [this, controller] {
        if (m_costs->check() && controller) {
            controller->add(CostsPerUnitSaveRequested{});
        }
    });
    column->addWidget(m_save);
}

void FlowHeatUnitsPage::refresh() {
    if (!m_form) {
        return;
    }
    const FlowHeatUnitsState& state = provided<FlowHeatUnitsController>(this).state();
    // Same order and same length as the unitRow calls in build, seven in all; the loop indexes
    // this array by m_units, so a row added there needs its entry here.
    const std::string* units[] = {&state.flowVelocityUnit, &state.volumeUnit, &state.temperatureUnit,
                                  &state.powerUnit,        &state.heatUnit,   &state.dimensionUnit,
                                  &state.currencyUnit};
    for (std::size_t i = 0; i < m_units.size(); ++i) {
        m_units[i]->setValue(QString::fromStdString(*units[i]));
    }
    const QString rate = QString::fromStdString(state.flowRateUnit);
    if (m_rateMissing != nullptr) {
        m_rateMissing->setValue(rate);
    } else {
        // "m³/h" gives "m³" before the first slash and "h" after the last.
        m_rateVolume->setValue(rate.section(QLatin1Char('/'), 0, 0));
        m_rateTime->setValue(rate.section(QLatin1Char('/'), -1));
    }
    m_costs->follow(state.costsPerUnitText);
    // Comes after follow, so that the check sees the text just set.
    m_costs->check();
    // The label carries the heat unit, for instance "[kWh]", so it is set here on each refresh and
    // left empty in build.
    setRowLabel(m_costsRow, localizationsOf(this).costsPer() + QStringLiteral(" [") +
                                QString::fromStdString(state.heatUnit) + QStringLiteral("]"));
    showSaved(m_save, state.saved);
}

} // namespace hc
