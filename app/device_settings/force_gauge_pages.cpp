#include "app/device_settings/force_gauge_pages.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <functional>
#include <vector>

#include "app/device_settings/device_settings_dialog.h"
#include "app/device_settings/force_gauge_settings_controller.h"
#include "app/device_settings/settings_page_parts.h"
#include "app/device_settings/thermometer_pages.h"
#include "app/device_settings/unit_display_label.h"
#include "app/l10n/localization_scope.h"
#include "app/ui/app_scope.h"
#include "app/ui/components/dropdowns.h"
#include "app/ui/components/form_rows.h"
#include "app/ui/components/indicators.h"
#include "app/ui/follow_language.h"

namespace hc {
namespace {

using Controller = ForceGaugeSettingsController;

// Sends the event while the controller still exists.
std::function<void()> send(const QObject* context, std::function<void(Controller&)> event) {
    QPointer<Controller> target(&provided<Controller>(context));
    return [target, event = std::move(event)] {
        if (target) {
            event(*target);
        }
    };
}

void initGaugePage(QWidget* page, std::function<void()> rebuild) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    QObject::connect(&provided<Controller>(page), &StateControllerBase::stateChanged, page, rebuild);
    followLanguage(page, std::move(rebuild));
}

const ForceGaugeSettingsState& stateOf(const QObject* context) {
    return provided<Controller>(context).state();
}

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

// A failed part of the load takes the whole page; true when it did.
bool failureShown(const QObject* context, QVBoxLayout* column, ProcessStatus status) {
    if (status != ProcessStatus::failure) {
        return false;
    }
    auto* message = new QLabel(localizationsOf(context).failedToLoadData());
    message->setObjectName(QStringLiteral("failedToLoad"));
    message->setWordWrap(true);
    column->addWidget(message);
    column->addStretch(1);
    return true;
}

// The loading look in place of the drop-down, else the selection, which goes on showing the state's value
// after a choice: the choice shows once the controller has taken it, and a refused one never does.
QWidget* choice(const QObject* context, bool loading, const QString& name, const QStringList& values,
                const std::string& value, std::function<void(const std::string&)> chosen,
                std::function<QString(const QString&)> label = {}) {
    if (loading) {
        return new LoadingIndicator;
    }
    QWidget* control = selectionControl(
        context, name, values, text(value),
        [chosen = std::move(chosen)](const QString& entry) { chosen(entry.toStdString()); },
        std::move(label));
    if (auto* box = qobject_cast<QComboBox*>(control)) {
        const int shown = box->currentIndex();
        QObject::connect(box, &QComboBox::activated, box, [box, shown] { box->setCurrentIndex(shown); });
    }
    return control;
}

// The loading look in place of the field, else the field with its message under it.
QWidget* field(bool loading, const RebuiltField& checked) {
    if (loading) {
        checked.widget->deleteLater();
        return new LoadingIndicator;
    }
    return checked.widget;
}

QString gaugeLabelWithUnit(const QString& label, const QString& unit) {
    return label + QStringLiteral(" [") + unit + QStringLiteral("]");
}

// The decimals take what the area text can show of the instrument's value.
QString areaPattern(const std::string& areaUnit) {
    const QString decimals = QString::number(areaDecimals(areaUnit) + kExtraAreaDecimals);
    if (areaUnit == "cm²") {
        return QStringLiteral("^-?\\d{0,3}([.,]\\d{0,%1})?$").arg(decimals);
    }
    if (areaUnit == "m²" || areaUnit == "ft²") {
        return QStringLiteral("^-?\\d{0,1}([.,]\\d{0,%1})?$").arg(decimals);
    }
    return QStringLiteral("^-?\\d{0,2}([.,]\\d{0,%1})?$").arg(decimals);
}

QStringList textsOf(const std::vector<std::string>& values) {
    QStringList texts;
    for (const auto& value : values) {
        texts.push_back(text(value));
    }
    return texts;
}

} // namespace

std::optional<QString> measuringOptionFieldMessage(const QObject* context, const QString& typed) {
    return requiredValueMessage(context, typed);
}

std::optional<QString> gravityFieldMessage(const QObject* context, const QString& typed) {
    if (auto empty = requiredValueMessage(context, typed)) {
        return empty;
    }
    static const QRegularExpression valid(QStringLiteral("^9[.,][8-9](\\d{0,3})?$"));
    if (!valid.match(typed).hasMatch()) {
        return localizationsOf(context).gravityValidValues();
    }
    return std::nullopt;
}

std::optional<QString> forceLimitFieldMessage(const QObject* context, const QString& typed,
                                              const QString& other, bool upper) {
    // The thermometers' check without a range.
    return limitFieldMessage(context, typed, other, LimitRange{}, upper);
}

ForceGaugeMeasuringOptionsPage::ForceGaugeMeasuringOptionsPage(QWidget* parent) : QWidget(parent) {
    initGaugePage(this, [this] { rebuild(); });
}

void ForceGaugeMeasuringOptionsPage::rebuild() {
    FocusedField focused;
    auto* column = freshContent(this, m_content, focused);
    const ForceGaugeSettingsState state = stateOf(this);
    if (failureShown(this, column, state.optionsStatus)) {
        return;
    }
    const auto& l10n = localizationsOf(this);
    const bool loading = state.optionsStatus == ProcessStatus::loading;
    QWidget* page = this;

    QStringList directions;
    for (const auto& [direction, name] : measuringDirectionDisplayNames(this)) {
        directions.push_back(name);
    }
    column->addWidget(settingsRow(l10n.measuringDirectionText(),
                                  choice(this, loading, QStringLiteral("directionSelector"), directions,
                                         state.directionName, [page](const std::string& name) {
                                             send(page, [name, page](Controller& c) {
                                                 c.add(MeasuringDirectionChanged{name, page});
                                             })();
                                         })));
    column->addWidget(settingsDivider());

    const auto edited = send(this, [](Controller& c) { c.add(MeasuringOptionsEdited{}); });
    const auto required = [page](const QString& t) { return measuringOptionFieldMessage(page, t); };
    const auto gravityCheck = [page](const QString& t) { return gravityFieldMessage(page, t); };
    const RebuiltField area =
        checkedField(QStringLiteral("areaField"), state.areaText, areaPattern(state.areaUnit),
                     InputFilter::refuse, required, edited);
    column->addWidget(
        settingsRow(gaugeLabelWithUnit(l10n.surface(), text(state.areaUnit)), field(loading, area)));
    column->addWidget(settingsDivider());
    const RebuiltField threshold =
        checkedField(QStringLiteral("zerosThresholdField"), state.zerosThresholdText,
                     QStringLiteral("^-?\\d{0,2}([.,]\\d{0,4})?$"), InputFilter::refuse, required, edited);
    column->addWidget(settingsRow(gaugeLabelWithUnit(l10n.zerosThresholdText(), text(state.forceUnit)),
                                  field(loading, threshold)));
    column->addWidget(settingsDivider());
    const RebuiltField gravity = checkedField(QStringLiteral("gravityField"), state.gravityText,
                                              QStringLiteral("^-?\\d{0,1}([.,]\\d{0,4})?$"),
                                              InputFilter::refuse, gravityCheck, edited);
    column->addWidget(settingsRow(gaugeLabelWithUnit(l10n.gravityValueText(), QStringLiteral("m/s²")),
                                  field(loading, gravity)));

    column->addStretch(1);
    column->addWidget(settingsSaveButton(
        this, state.optionsSaved, [page, loading, area, threshold, gravity, required, gravityCheck] {
            if (loading) {
                return;
            }
            // Form by form, stopping at the first that is not valid.
            if (area.show(required(area.field->text())) &&
                threshold.show(required(threshold.field->text())) &&
                gravity.show(gravityCheck(gravity.field->text()))) {
                send(page, [](Controller& c) { c.add(MeasuringOptionsSaveRequested{}); })();
            }
        }));
    restoreFocus(m_content, focused);
}

ForceGaugeUnitsPage::ForceGaugeUnitsPage(QWidget* parent) : QWidget(parent) {
    initGaugePage(this, [this] { rebuild(); });
}

void ForceGaugeUnitsPage::rebuild() {
    FocusedField focused;
    auto* column = freshContent(this, m_content, focused);
    const ForceGaugeSettingsState state = stateOf(this);
    if (failureShown(this, column, state.unitsStatus)) {
        return;
    }
    const auto& l10n = localizationsOf(this);
    const bool loading = state.unitsStatus == ProcessStatus::loading;
    QWidget* page = this;
    const auto label = [&l10n](const QString& unit) { return unitDisplayLabel(l10n, unit); };

    column->addWidget(settingsRow(l10n.measurementUnit(),
                                  choice(
                                      this, loading, QStringLiteral("forceUnitSelector"),
                                      textsOf(forceUnitChoices(state.forceUnit)), state.forceUnit,
                                      [page](const std::string& unit) {
                                          send(page,
                                               [unit](Controller& c) { c.add(ForceUnitChanged{unit}); })();
                                      },
                                      label)));
    column->addWidget(settingsDivider());
    column->addWidget(settingsRow(l10n.surfaceUnit(), choice(
                                                          this, loading, QStringLiteral("areaUnitSelector"),
                                                          textsOf(areaUnitChoices()), state.areaUnit,
                                                          [page](const std::string& unit) {
                                                              send(page, [unit](Controller& c) {
                                                                  c.add(AreaUnitChanged{unit});
                                                              })();
                                                          },
                                                          label)));
    column->addStretch(1);
    restoreFocus(m_content, focused);
}

ForceGaugeAlarmPage::ForceGaugeAlarmPage(QWidget* parent) : QWidget(parent) {
    initGaugePage(this, [this] { rebuild(); });
}

void ForceGaugeAlarmPage::rebuild() {
    FocusedField focused;
    auto* column = freshContent(this, m_content, focused);
    const ForceGaugeSettingsState state = stateOf(this);
    if (failureShown(this, column, state.alarmStatus)) {
        return;
    }
    const auto& l10n = localizationsOf(this);
    const bool loading = state.alarmStatus == ProcessStatus::loading;
    QWidget* page = this;
    const auto names = alarmModeDisplayNames(this);

    QStringList modes;
    for (const auto& key : forceAlarmModeKeys()) {
        modes.push_back(names.at(key));
    }
    column->addWidget(
        settingsRow(l10n.mode(), choice(this, loading, QStringLiteral("alarmModeSelector"), modes,
                                        state.alarmModeName, [page](const std::string& name) {
                                            send(page, [name, page](Controller& c) {
                                                c.add(ForceAlarmModeChanged{page, name});
                                            })();
                                        })));
    const QString mode = text(state.alarmModeName);
    if (mode == names.at("Off")) {
        column->addStretch(1);
        return;
    }
    const bool showUpper = mode != names.at("Below");
    const bool showLower = mode != names.at("Above");
    // The decimals take what a limit can show of the instrument's value.
    const QString pattern = QStringLiteral("^-?\\d{0,5}([.,]\\d{0,%1})?$").arg(kMaxLimitDecimals);
    const QString unit = text(state.forceUnit);
    const EditableTextModel upperText = state.upperLimitText;
    const EditableTextModel lowerText = state.lowerLimitText;
    const auto edited = send(this, [](Controller& c) { c.add(AlarmSettingsEdited{}); });
    // The other limit counts also when its row is hidden.
    const auto upperCheck = [page, lowerText](const QString& t) {
        return forceLimitFieldMessage(page, t, text(lowerText->text), true);
    };
    const auto lowerCheck = [page, upperText](const QString& t) {
        return forceLimitFieldMessage(page, t, text(upperText->text), false);
    };
    const RebuiltField upper = checkedField(QStringLiteral("upperField"), upperText, pattern,
                                            InputFilter::refuse, upperCheck, edited);
    const RebuiltField lower = checkedField(QStringLiteral("lowerField"), lowerText, pattern,
                                            InputFilter::refuse, lowerCheck, edited);
    if (showUpper) {
        column->addWidget(settingsDivider());
        column->addWidget(settingsRow(gaugeLabelWithUnit(l10n.upperLimit(), unit), field(loading, upper)));
    } else {
        upper.widget->deleteLater();
    }
    if (showLower) {
        column->addWidget(settingsDivider());
        column->addWidget(settingsRow(gaugeLabelWithUnit(l10n.lowerLimit(), unit), field(loading, lower)));
    } else {
        lower.widget->deleteLater();
    }

    column->addStretch(1);
    column->addWidget(settingsSaveButton(
        this, state.alarmSaved, [page, loading, showUpper, showLower, upper, lower, upperCheck, lowerCheck] {
            if (loading) {
                return;
            }
            const bool upperValid = !showUpper || upper.show(upperCheck(upper.field->text()));
            const bool lowerValid = !showLower || lower.show(lowerCheck(lower.field->text()));
            if (upperValid && lowerValid) {
                send(page, [showUpper, showLower](Controller& c) {
                    c.add(ForceAlarmLimitsSaveRequested{showUpper, showLower});
                })();
            }
        }));
    restoreFocus(m_content, focused);
}

} // namespace hc
