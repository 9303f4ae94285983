#include "app/device_settings/flow_heat_units_page.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>
#include <optional>

#include "app/device_settings/device_settings_dialog.h"
#include "app/device_settings/flow_meter_setup_controllers.h"
#include "app/device_settings/settings_page_parts.h"
#include "app/device_settings/unit_display_label.h"
#include "app/l10n/localization_scope.h"
#include "app/ui/app_scope.h"
#include "app/ui/follow_language.h"

namespace hc {
namespace {

const QStringList& volumeUnits() {
    static const QStringList units = textList({"m³", "L", "gal", "igl", "mgl", "cf", "bal", "ib", "ob"});
    return units;
}

} // namespace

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

FlowHeatUnitsPage::FlowHeatUnitsPage(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto& units = provided<FlowHeatUnitsController>(this);
    connect(&units, &StateControllerBase::stateChanged, this, [this] {
        forward();
        rebuild();
    });
    followLanguage(this, [this] { rebuild(); });
}

void FlowHeatUnitsPage::forward() {
    // Only while the user looks at this page; a failed or unfinished load has no unit to pass on.
    const FlowHeatUnitsState& state = provided<FlowHeatUnitsController>(this).state();
    if (!isVisible() || state.status != ProcessStatus::success) {
        return;
    }
    provided<FlowMeterTemperatureController>(this).add(TemperatureUnitReceived{state.temperatureUnit});
    provided<FlowMeterAlarmController>(this).add(AlarmUnitRefreshRequested{this});
}

void FlowHeatUnitsPage::rebuild() {
    FocusedField focused;
    auto* column = freshContent(this, m_content, focused);
    const FlowHeatUnitsState state = provided<FlowHeatUnitsController>(this).state();
    if (settingsStatusShown(this, column, state.status)) {
        return;
    }
    const auto& l = localizationsOf(this);
    const auto measurands = alarmMeasurandDisplayNames(this);
    const QPointer<FlowHeatUnitsController> controller(&provided<FlowHeatUnitsController>(this));
    const auto labelOf = [this](const QString& unit) {
        return unitDisplayLabel(localizationsOf(this), unit);
    };
    const auto unitList = [&](const QString& name, const QString& label, const std::string& value,
                              ChannelType type) {
        return selectionControl(
            this, name, flowHeatUnitOptions(this, label), QString::fromStdString(value),
            [controller, type](const QString& unit) {
                if (controller) {
                    controller->add(UnitSelected{unit.toStdString(), type});
                }
            },
            labelOf);
    };
    const auto unitRow = [&](const QString& name, const QString& label, const std::string& value,
                             ChannelType type) {
        column->addWidget(settingsRow(label, unitList(name, label, value, type)));
    };

    unitRow(QStringLiteral("flowVelocityUnitList"), measurands.at(AlarmMeasurand::flowVelocity),
            state.flowVelocityUnit, ChannelType::flowVelocity);

    // The flow rate: its volume part and its time part, each chosen against the other part as the state
    // holds it at that moment.
    const QString rateLabel = measurands.at(AlarmMeasurand::flowRate);
    const QString rate = QString::fromStdString(state.flowRateUnit);
    QWidget* rateControl = nullptr;
    if (rate == QStringLiteral("N/A")) {
        rateControl = selectionControl(this, QStringLiteral("flowRateUnitList"), {}, rate, {});
    } else {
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
        pair->addWidget(selectionControl(
                            this, QStringLiteral("flowRateVolumeList"), flowHeatUnitOptions(this, rateLabel),
                            rate.section(QLatin1Char('/'), 0, 0),
                            [choose](const QString& unit) { choose(true, unit); }, labelOf),
                        1);
        pair->addWidget(selectionControl(
                            this, QStringLiteral("flowRateTimeList"),
                            flowHeatUnitOptions(this, l.flowRateDenominator()),
                            rate.section(QLatin1Char('/'), -1),
                            [choose](const QString& unit) { choose(false, unit); }, labelOf),
                        1);
    }
    column->addWidget(settingsRow(rateLabel, rateControl));

    unitRow(QStringLiteral("volumeUnitList"), measurands.at(AlarmMeasurand::volume), state.volumeUnit,
            ChannelType::volume);
    unitRow(QStringLiteral("temperatureUnitList"), l.temperature(), state.temperatureUnit,
            ChannelType::temperature);
    unitRow(QStringLiteral("powerUnitList"), measurands.at(AlarmMeasurand::power), state.powerUnit,
            ChannelType::power);
    unitRow(QStringLiteral("heatUnitList"), measurands.at(AlarmMeasurand::quantityOfHeat), state.heatUnit,
            ChannelType::quantityOfHeat);
    unitRow(QStringLiteral("dimensionUnitList"), l.dimension(), state.dimensionUnit, ChannelType::dimension);
    unitRow(QStringLiteral("currencyUnitList"), l.currency(), state.currencyUnit, ChannelType::currency);
    column->addWidget(settingsDivider());

    const QObject* self = this;
    const auto check = [self](const QString& text) { return requiredValueMessage(self, text); };
    const auto costs =
        checkedField(QStringLiteral("costsField"), state.costsPerUnitText,
                     QString::fromLatin1(kCostsPerUnitPattern), InputFilter::clear, check, [controller] {
                         if (controller) {
                             controller->add(CostsPerUnitEdited{});
                         }
                     });
    costs.show(check(costs.field->text()));
    column->addWidget(settingsRow(l.costsPer() + QStringLiteral(" [") +
                                      QString::fromStdString(state.heatUnit) + QStringLiteral("]"),
                                  costs.widget));
    column->addStretch(1);
    column->addWidget(settingsSaveButton(this, state.saved, [controller, costs, check] {
        if (costs.show(check(costs.field->text())) && controller) {
            controller->add(CostsPerUnitSaveRequested{});
        }
    }));
    restoreFocus(m_content, focused);
}

} // namespace hc
