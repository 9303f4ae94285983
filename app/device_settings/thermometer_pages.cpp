#include "app/device_settings/thermometer_pages.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>
#include <vector>

#include "app/base/enum_names.h"
#include "app/device_settings/device_settings_dialog.h"
#include "app/device_settings/settings_page_parts.h"
#include "app/l10n/localization_scope.h"
#include "app/ui/app_scope.h"
#include "app/ui/components/dropdowns.h"
#include "app/ui/components/form_rows.h"
#include "app/ui/components/indicators.h"
#include "app/ui/components/styles.h"
#include "app/ui/components/toggle_switch.h"
#include "app/ui/follow_language.h"
#include "app/ui/theme.h"

namespace hc {
namespace {

std::optional<double> typedValue(const QString& text) {
    try {
        return typedNumber(text.toStdString());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

AlarmOffsetSettingsController& controllerOf(const QObject* context) {
    return provided<AlarmOffsetSettingsController>(context);
}

// Sends the events in order while the controller still exists.
std::function<void()> sendTo(const QObject* context,
                             std::function<void(AlarmOffsetSettingsController&)> send) {
    QPointer<AlarmOffsetSettingsController> target(&controllerOf(context));
    return [target, send = std::move(send)] {
        if (target) {
            send(*target);
        }
    };
}

QWidget* switchRow(const QObject* context, const QString& label, const QString& name, bool on,
                   std::function<void(bool)> toggled) {
    const auto& l10n = localizationsOf(context);
    auto* toggle = new ToggleSwitch;
    toggle->setObjectName(name);
    toggle->setChecked(on);
    toggle->setToolTip(on ? l10n.deactivate() : l10n.activate());
    QObject::connect(toggle, &QAbstractButton::toggled, toggle, std::move(toggled));
    auto* line = new QWidget;
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->addWidget(new ElidedLabel(label, nullptr, kSettingsLabelLines), 1);
    layout->addWidget(toggle);
    return line;
}

QComboBox* channelSelector(const QObject* context, std::size_t count, int selected) {
    auto* box = new QComboBox;
    box->setObjectName(QStringLiteral("channelSelector"));
    box->setStyleSheet(arrowStyle());
    box->setFixedHeight(kSettingsRowHeight);
    const QString name = localizationsOf(context).temperatureChannel();
    for (std::size_t i = 0; i < count; ++i) {
        box->addItem(name + QStringLiteral(" ") + QString::number(i + 1));
    }
    box->setCurrentIndex(selected);
    QObject::connect(box, &QComboBox::activated, box, [box](int index) {
        sendTo(box, [index](auto& c) { c.add(ChannelSelected{index}); })();
    });
    return box;
}

// Loading and failure take the whole page; true when the form follows.
bool statusShown(QWidget* page, QVBoxLayout* column, ProcessStatus status, bool showable) {
    if (status == ProcessStatus::loading) {
        column->addStretch(1);
        column->addWidget(new LoadingIndicator, 0, Qt::AlignCenter);
        column->addStretch(1);
        return true;
    }
    if (status == ProcessStatus::failure || !showable) {
        auto* message = new QLabel(localizationsOf(page).failedToLoadData());
        message->setObjectName(QStringLiteral("failedToLoad"));
        message->setWordWrap(true);
        column->addWidget(message);
        column->addStretch(1);
        return true;
    }
    return false;
}

void initThermometerPage(QWidget* page, std::function<void()> rebuild) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    QObject::connect(&controllerOf(page), &StateControllerBase::stateChanged, page, rebuild);
    followLanguage(page, std::move(rebuild));
}

} // namespace

std::optional<QString> offsetFieldMessage(const QObject* context, const QString& text) {
    // "-." and "-," pass here; the save reads them as no number.
    if (isIncompleteNumber(text) && text != QStringLiteral("-.") && text != QStringLiteral("-,")) {
        return localizationsOf(context).pleaseEnterValue();
    }
    return std::nullopt;
}

std::optional<QString> limitFieldMessage(const QObject* context, const QString& text, const QString& other,
                                         const LimitRange& range, bool upper) {
    const auto& l10n = localizationsOf(context);
    if (isIncompleteNumber(text)) {
        return l10n.pleaseEnterValue();
    }
    const auto value = typedValue(text);
    const auto minimum = typedValue(QString::fromStdString(range.minimum));
    const auto maximum = typedValue(QString::fromStdString(range.maximum));
    if (value && ((minimum && *value < *minimum) || (maximum && *value > *maximum))) {
        return l10n.outsideOfRange();
    }
    const auto otherValue = isIncompleteNumber(other) ? std::nullopt : typedValue(other);
    if (value && otherValue) {
        if (!upper && *value >= *otherValue) {
            return l10n.valueMustBeBelowUpperLimit();
        }
        if (upper && *value <= *otherValue) {
            return l10n.valueMustExceedLowerLimit();
        }
    }
    return std::nullopt;
}

ThermometerChannelsPage::ThermometerChannelsPage(QWidget* parent) : QWidget(parent) {
    initThermometerPage(this, [this] { rebuild(); });
}

void ThermometerChannelsPage::rebuild() {
    FocusedField focused;
    auto* column = freshContent(this, m_content, focused);
    const AlarmOffsetSettingsState state = controllerOf(this).state();
    if (statusShown(this, column, state.temperatureStatus, state.channelsShowable())) {
        return;
    }
    const auto& l10n = localizationsOf(this);
    const auto channel = static_cast<std::size_t>(state.selectedChannel);

    column->addWidget(settingsRow(l10n.temperatureChannel() + QStringLiteral(":"),
                                  channelSelector(this, state.offsets.size(), state.selectedChannel)));
    column->addWidget(settingsDivider());

    auto* units = new QComboBox;
    units->setObjectName(QStringLiteral("unitSelector"));
    units->setStyleSheet(arrowStyle());
    units->setFixedHeight(kSettingsRowHeight);
    for (const char* unit : {"°C", "°F", "K"}) {
        units->addItem(QString::fromUtf8(unit));
    }
    units->setCurrentIndex(units->findText(QString::fromStdString(state.unit)));
    connect(units, &QComboBox::activated, units, [units](int index) {
        const std::string unit = units->itemText(index).toStdString();
        sendTo(units, [unit](auto& c) { c.add(TemperatureUnitChanged{unit}); })();
    });
    column->addWidget(settingsRow(l10n.temperatureUnitsText(), units));
    column->addWidget(settingsDivider());

    column->addWidget(switchRow(this, l10n.channelActivated(), QStringLiteral("channelSwitch"),
                                state.channelStates[channel].enabled, [this](bool on) {
                                    sendTo(this, [on](auto& c) {
                                        c.add(ChannelEnabledChanged{on});
                                        c.add(TemperatureSettingsEdited{});
                                    })();
                                }));
    auto* types = new QComboBox;
    types->setObjectName(QStringLiteral("typeSelector"));
    types->setStyleSheet(arrowStyle());
    types->setFixedHeight(kSettingsRowHeight);
    for (const auto couple : enumValues<ThermometerCouple>()) {
        types->addItem(QString::fromStdString(name(couple)), static_cast<int>(couple));
    }
    types->setCurrentIndex(types->findData(static_cast<int>(state.channelStates[channel].type)));
    connect(types, &QComboBox::activated, types, [types](int index) {
        const auto couple = static_cast<ThermometerCouple>(types->itemData(index).toInt());
        sendTo(types, [couple](auto& c) {
            c.add(TemperatureSettingsEdited{});
            c.add(ThermocoupleTypeChanged{couple});
        })();
    });
    column->addWidget(settingsRow(l10n.type(), types));
    column->addWidget(settingsDivider());

    column->addWidget(switchRow(this, l10n.offsetActivated(), QStringLiteral("offsetSwitch"),
                                state.offsets[channel].state, [this](bool on) {
                                    sendTo(this, [on](auto& c) {
                                        c.add(OffsetEnabledChanged{on});
                                        c.add(TemperatureSettingsEdited{});
                                    })();
                                }));
    const QObject* context = this;
    const auto offset = checkedField(
        QStringLiteral("offsetField"), state.offsetTexts[channel], QStringLiteral("^-?\\d{0,2}[.,]?\\d?"),
        InputFilter::refuse, [context](const QString& t) { return offsetFieldMessage(context, t); },
        sendTo(this, [](auto& c) { c.add(TemperatureSettingsEdited{}); }));
    column->addWidget(settingsRow(l10n.offset() + QStringLiteral(" [") + QString::fromStdString(state.unit) +
                                      QStringLiteral("]"),
                                  offset.widget));
    column->addStretch(1);
    column->addWidget(settingsSaveButton(this, state.temperatureSaved, [this, offset] {
        if (offset.show(offsetFieldMessage(this, offset.field->text()))) {
            sendTo(this, [](auto& c) { c.add(TemperatureSettingsSaveRequested{}); })();
        }
    }));
    restoreFocus(m_content, focused);
}

ThermometerAlarmsPage::ThermometerAlarmsPage(QWidget* parent) : QWidget(parent) {
    initThermometerPage(this, [this] { rebuild(); });
}

void ThermometerAlarmsPage::rebuild() {
    FocusedField focused;
    auto* column = freshContent(this, m_content, focused);
    const AlarmOffsetSettingsState state = controllerOf(this).state();
    if (statusShown(this, column, state.alarmStatus, state.alarmsShowable())) {
        return;
    }
    const auto& l10n = localizationsOf(this);
    const auto channel = static_cast<std::size_t>(state.selectedChannel);
    const QString unit = QString::fromStdString(state.unit);
    const LimitRange range = state.limitRange;
    const EditableTextModel upperText = state.upperLimitTexts[channel];
    const EditableTextModel lowerText = state.lowerLimitTexts[channel];
    const QString pattern = QStringLiteral("^-?\\d{0,4}[.,]?\\d?");
    const QObject* context = this;
    const auto edited = sendTo(this, [](auto& c) { c.add(AlarmSettingsEdited{}); });

    column->addWidget(settingsRow(l10n.temperatureChannel() + QStringLiteral(":"),
                                  channelSelector(this, state.alarmLimits.size(), state.selectedChannel)));
    column->addWidget(settingsDivider());

    column->addWidget(switchRow(this, l10n.upperLimitEnabledText(), QStringLiteral("upperSwitch"),
                                state.alarmLimits[channel].upperLimitEnabled, [this](bool on) {
                                    sendTo(this, [on](auto& c) {
                                        c.add(UpperLimitEnabledChanged{on});
                                        c.add(AlarmSettingsEdited{});
                                    })();
                                }));
    const auto upperCheck = [context, range, lowerText](const QString& t) {
        return limitFieldMessage(context, t, QString::fromStdString(lowerText->text), range, true);
    };
    const auto upper = checkedField(QStringLiteral("upperField"), upperText, pattern, InputFilter::refuse,
                                    upperCheck, edited);
    const QString upperLabel = l10n.upperLimitIn() + QStringLiteral(" ") + unit;
    upper.field->setPlaceholderText(upperLabel + QStringLiteral(" (") + l10n.max() + QStringLiteral(" ") +
                                    QString::fromStdString(range.maximum) + QStringLiteral(" ") + unit +
                                    QStringLiteral(")"));
    column->addWidget(settingsRow(upperLabel, upper.widget));
    column->addWidget(settingsDivider());

    column->addWidget(switchRow(this, l10n.lowerLimitEnabled(), QStringLiteral("lowerSwitch"),
                                state.alarmLimits[channel].lowerLimitEnabled, [this](bool on) {
                                    sendTo(this, [on](auto& c) {
                                        c.add(LowerLimitEnabledChanged{on});
                                        c.add(AlarmSettingsEdited{});
                                    })();
                                }));
    const auto lowerCheck = [context, range, upperText](const QString& t) {
        return limitFieldMessage(context, t, QString::fromStdString(upperText->text), range, false);
    };
    const auto lower = checkedField(QStringLiteral("lowerField"), lowerText, pattern, InputFilter::refuse,
                                    lowerCheck, edited);
    const QString lowerLabel = l10n.lowerLimitIn() + QStringLiteral(" ") + unit;
    lower.field->setPlaceholderText(lowerLabel + QStringLiteral(" (") + l10n.min() + QStringLiteral(" ") +
                                    QString::fromStdString(range.minimum) + QStringLiteral(" ") + unit +
                                    QStringLiteral(")"));
    column->addWidget(settingsRow(lowerLabel, lower.widget));
    column->addStretch(1);
    column->addWidget(
        settingsSaveButton(this, state.alarmSaved, [this, upper, lower, upperCheck, lowerCheck] {
            const bool upperValid = upper.show(upperCheck(upper.field->text()));
            const bool lowerValid = lower.show(lowerCheck(lower.field->text()));
            if (upperValid && lowerValid) {
                sendTo(this, [](auto& c) { c.add(AlarmSettingsSaveRequested{}); })();
            }
        }));
    restoreFocus(m_content, focused);
}

} // namespace hc
