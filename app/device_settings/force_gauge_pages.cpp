#include "app/device_settings/force_gauge_pages.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <functional>
#include <vector>

#include "app/device_settings/device_settings_dialog.h"
#include "app/device_settings/force_gauge_settings_controller.h"
#include "app/device_settings/settings_form_parts.h"
#include "app/device_settings/thermometer_pages.h"
#include "app/device_settings/unit_display_label.h"
#include "app/l10n/localization_scope.h"
#include "app/ui/components/dropdowns.h"
#include "app/ui/components/form_rows.h"
#include "app/ui/components/indicators.h"

namespace hc {
namespace {

using Controller = ForceGaugeSettingsController;
using Send = std::function<void(Controller&)>;

std::function<void()> send(const QObject* context, Send event) {
    return sendTo<Controller>(context, std::move(event));
}

const ForceGaugeSettingsState& stateOf(const QObject* context) {
    return provided<Controller>(context).state();
}

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

// A drop-down over (value, label) entries showing `current` (none selected when it is not among them).
// It keeps showing the state's value: a choice shows once the controller has taken it.
QComboBox* choiceList(const QString& name, const std::vector<std::pair<std::string, QString>>& entries,
                      const std::string& current, std::function<void(std::string)> chosen) {
    auto* box = new QComboBox;
    box->setObjectName(name);
    box->setStyleSheet(arrowStyle());
    int shown = -1;
    for (const auto& [value, label] : entries) {
        if (value == current) {
            shown = box->count();
        }
        box->addItem(label, text(value));
    }
    box->setCurrentIndex(shown);
    QObject::connect(box, &QComboBox::activated, box,
                     [box, shown, current, chosen = std::move(chosen)](int index) {
                         const std::string value = box->itemData(index).toString().toStdString();
                         box->setCurrentIndex(shown);
                         if (value != current) {
                             chosen(value);
                         }
                     });
    return box;
}

// The loading look, "Not available" for a value the instrument did not give, else the drop-down.
QWidget* choiceEditor(const QObject* context, bool loading, const std::string& current,
                      const std::function<QComboBox*()>& list) {
    if (loading) {
        return new LoadingIndicator;
    }
    if (current == "N/A") {
        auto* label = new ElidedLabel(localizationsOf(context).notAvailable());
        label->setObjectName(QStringLiteral("notAvailable"));
        return label;
    }
    return list();
}

QWidget* fieldEditor(bool loading, const CheckedField& field) {
    if (loading) {
        field.widget->deleteLater();
        return new LoadingIndicator;
    }
    return field.widget;
}

// Adds the row; a checked field's row grows with its message.
void addRow(QVBoxLayout* column, const QString& label, QWidget* editor) {
    const bool field = editor->findChild<QLineEdit*>() != nullptr;
    column->addWidget(settingsRow(label, editor));
    if (field) {
        editor->setMinimumHeight(0);
        editor->setMaximumHeight(QWIDGETSIZE_MAX);
    }
}

QString withUnit(const QString& label, const QString& unit) {
    return label + QStringLiteral(" [") + unit + QStringLiteral("]");
}

QString areaPattern(const std::string& areaUnit) {
    if (areaUnit == "cm²") {
        return QStringLiteral("^-?\\d{0,3}([.,]\\d{0,2})?$");
    }
    if (areaUnit == "m²" || areaUnit == "ft²") {
        return QStringLiteral("^-?\\d{0,1}([.,]\\d{0,4})?$");
    }
    return QStringLiteral("^-?\\d{0,2}([.,]\\d{0,4})?$");
}

} // namespace

std::optional<QString> measuringOptionFieldMessage(const QObject* context, const QString& typed) {
    if (typed.isEmpty()) {
        return localizationsOf(context).pleaseEnterValue();
    }
    return std::nullopt;
}

std::optional<QString> gravityFieldMessage(const QObject* context, const QString& typed) {
    if (auto empty = measuringOptionFieldMessage(context, typed)) {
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
    initSettingsPage<Controller>(this, [this] { rebuild(); });
}

void ForceGaugeMeasuringOptionsPage::rebuild() {
    QString focused;
    auto* column = freshContent(this, m_content, focused);
    const ForceGaugeSettingsState state = stateOf(this);
    if (state.optionsStatus == ProcessStatus::failure) {
        column->addWidget(failedToLoadMessage(this));
        column->addStretch(1);
        return;
    }
    const auto& l10n = localizationsOf(this);
    const bool loading = state.optionsStatus == ProcessStatus::loading;
    QWidget* page = this;

    column->addWidget(
        settingsRow(l10n.measuringDirectionText(), choiceEditor(this, loading, state.directionName, [&] {
                        std::vector<std::pair<std::string, QString>> entries;
                        for (const auto& [direction, name] : measuringDirectionDisplayNames(this)) {
                            entries.emplace_back(name.toStdString(), name);
                        }
                        return choiceList(QStringLiteral("directionSelector"), entries, state.directionName,
                                          [page](std::string name) {
                                              send(page, [name, page](Controller& c) {
                                                  c.add(MeasuringDirectionChanged{name, page});
                                              })();
                                          });
                    })));
    column->addWidget(thinDivider());

    const auto edited = send(this, [](Controller& c) { c.add(MeasuringOptionsEdited{}); });
    const auto emptyCheck = [page](const QString& t) { return measuringOptionFieldMessage(page, t); };
    const auto gravityCheck = [page](const QString& t) { return gravityFieldMessage(page, t); };
    const CheckedField area = checkedField(QStringLiteral("areaField"), state.areaText,
                                           areaPattern(state.areaUnit), emptyCheck, edited);
    addRow(column, withUnit(l10n.surface(), text(state.areaUnit)), fieldEditor(loading, area));
    column->addWidget(thinDivider());
    const CheckedField threshold =
        checkedField(QStringLiteral("zerosThresholdField"), state.zerosThresholdText,
                     QStringLiteral("^-?\\d{0,2}([.,]\\d{0,4})?$"), emptyCheck, edited);
    addRow(column, withUnit(l10n.zerosThresholdText(), text(state.forceUnit)),
           fieldEditor(loading, threshold));
    column->addWidget(thinDivider());
    const CheckedField gravity =
        checkedField(QStringLiteral("gravityField"), state.gravityText,
                     QStringLiteral("^-?\\d{0,1}([.,]\\d{0,4})?$"), gravityCheck, edited);
    addRow(column, withUnit(l10n.gravityValueText(), QStringLiteral("m/s²")), fieldEditor(loading, gravity));

    column->addStretch(1);
    column->addWidget(settingsSaveButton(
        this, state.optionsSaved, [page, loading, area, threshold, gravity, emptyCheck, gravityCheck] {
            if (loading) {
                return;
            }
            // Form by form, stopping at the first that is not valid.
            if (showCheck(area, emptyCheck(area.field->text())) &&
                showCheck(threshold, emptyCheck(threshold.field->text())) &&
                showCheck(gravity, gravityCheck(gravity.field->text()))) {
                send(page, [](Controller& c) { c.add(MeasuringOptionsSaveRequested{}); })();
            }
        }));
    restoreFocus(m_content, focused);
}

ForceGaugeUnitsPage::ForceGaugeUnitsPage(QWidget* parent) : QWidget(parent) {
    initSettingsPage<Controller>(this, [this] { rebuild(); });
}

void ForceGaugeUnitsPage::rebuild() {
    QString focused;
    auto* column = freshContent(this, m_content, focused);
    const ForceGaugeSettingsState state = stateOf(this);
    if (state.unitsStatus == ProcessStatus::failure) {
        column->addWidget(failedToLoadMessage(this));
        column->addStretch(1);
        return;
    }
    const auto& l10n = localizationsOf(this);
    const bool loading = state.unitsStatus == ProcessStatus::loading;
    QWidget* page = this;
    const auto entries = [&l10n](const std::vector<std::string>& units) {
        std::vector<std::pair<std::string, QString>> labelled;
        for (const auto& unit : units) {
            labelled.emplace_back(unit, unitDisplayLabel(l10n, text(unit)));
        }
        return labelled;
    };

    column->addWidget(settingsRow(
        l10n.measurementUnit(), choiceEditor(this, loading, state.forceUnit, [&] {
            return choiceList(QStringLiteral("forceUnitSelector"), entries(forceUnitChoices(state.forceUnit)),
                              state.forceUnit, [page](std::string unit) {
                                  send(page, [unit](Controller& c) { c.add(ForceUnitChanged{unit}); })();
                              });
        })));
    column->addWidget(thinDivider());
    column->addWidget(settingsRow(
        l10n.surfaceUnit(), choiceEditor(this, loading, state.areaUnit, [&] {
            return choiceList(QStringLiteral("areaUnitSelector"), entries(areaUnitChoices()), state.areaUnit,
                              [page](std::string unit) {
                                  send(page, [unit](Controller& c) { c.add(AreaUnitChanged{unit}); })();
                              });
        })));
    column->addStretch(1);
    restoreFocus(m_content, focused);
}

ForceGaugeAlarmPage::ForceGaugeAlarmPage(QWidget* parent) : QWidget(parent) {
    initSettingsPage<Controller>(this, [this] { rebuild(); });
}

void ForceGaugeAlarmPage::rebuild() {
    QString focused;
    auto* column = freshContent(this, m_content, focused);
    const ForceGaugeSettingsState state = stateOf(this);
    if (state.alarmStatus == ProcessStatus::failure) {
        column->addWidget(failedToLoadMessage(this));
        column->addStretch(1);
        return;
    }
    const auto& l10n = localizationsOf(this);
    const bool loading = state.alarmStatus == ProcessStatus::loading;
    QWidget* page = this;
    const auto names = alarmModeDisplayNames(this);

    column->addWidget(settingsRow(l10n.mode(), choiceEditor(this, loading, state.alarmModeName, [&] {
                                      std::vector<std::pair<std::string, QString>> entries;
                                      for (const auto& key : forceAlarmModeKeys()) {
                                          entries.emplace_back(names.at(key).toStdString(), names.at(key));
                                      }
                                      return choiceList(QStringLiteral("alarmModeSelector"), entries,
                                                        state.alarmModeName, [page](std::string name) {
                                                            send(page, [name, page](Controller& c) {
                                                                c.add(ForceAlarmModeChanged{page, name});
                                                            })();
                                                        });
                                  })));
    if (text(state.alarmModeName) == names.at("Off")) {
        column->addStretch(1);
        return;
    }
    const bool showUpper = text(state.alarmModeName) != names.at("Below");
    const bool showLower = text(state.alarmModeName) != names.at("Above");
    const QString pattern = QStringLiteral("^-?\\d{0,5}([.,]\\d{0,3})?$");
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
    const CheckedField upper =
        checkedField(QStringLiteral("upperField"), upperText, pattern, upperCheck, edited);
    const CheckedField lower =
        checkedField(QStringLiteral("lowerField"), lowerText, pattern, lowerCheck, edited);
    if (showUpper) {
        column->addWidget(thinDivider());
        addRow(column, withUnit(l10n.upperLimit(), unit), fieldEditor(loading, upper));
    } else {
        upper.widget->deleteLater();
    }
    if (showLower) {
        column->addWidget(thinDivider());
        addRow(column, withUnit(l10n.lowerLimit(), unit), fieldEditor(loading, lower));
    } else {
        lower.widget->deleteLater();
    }

    column->addStretch(1);
    column->addWidget(settingsSaveButton(
        this, state.alarmSaved, [page, loading, showUpper, showLower, upper, lower, upperCheck, lowerCheck] {
            if (loading) {
                return;
            }
            const bool upperValid = !showUpper || showCheck(upper, upperCheck(upper.field->text()));
            const bool lowerValid = !showLower || showCheck(lower, lowerCheck(lower.field->text()));
            if (upperValid && lowerValid) {
                send(page, [](Controller& c) { c.add(ForceAlarmLimitsSaveRequested{}); })();
            }
        }));
    restoreFocus(m_content, focused);
}

} // namespace hc
