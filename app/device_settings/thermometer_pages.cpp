/*
 * Builds two settings forms over one shared AlarmOffsetSettingsState and keeps them in step with
 * it. sameShape() records the status, showability and channel count of the state; build() reads
 * that record and lays out a loading view, a failure message or the form; refresh() then copies
 * the current values into the form's widgets. User actions travel the other way, as events that
 * sendTo() adds to the controller. Because refresh() sets switches and drop-downs with their
 * signals blocked, values coming from the state are not sent back as edits. Saving is requested
 * only after the fields have passed their own checks.
 */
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

// typedNumber() reports unreadable text by throwing. Turning that into an empty value lets the
// limit checks skip a comparison they have no number for.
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
    // The controller is looked up here, when the function is made, not when it runs. The QPointer
    // turns null once the controller is destroyed, so a function kept by a field does nothing
    // after that instead of using a dangling reference.
    QPointer<AlarmOffsetSettingsController> target(&controllerOf(context));
    return [target, send = std::move(send)] {
        if (target) {
            send(*target);
        }
    };
}

// toggled fires on a click and also when code changes the checked state, so code that only mirrors
// the state has to go through setSwitch().
ToggleSwitch* settingsSwitch(const QString& name, std::function<void(bool)> toggled) {
    auto* toggle = new ToggleSwitch;
    toggle->setObjectName(name);
    QObject::connect(toggle, &QAbstractButton::toggled, toggle, std::move(toggled));
    return toggle;
}

void setSwitch(ToggleSwitch* toggle, bool on) {
    // Without the blocker, setChecked() would emit toggled whenever the value differs, and a mere
    // refresh would reach the controller as a user's change together with an edited mark.
    const QSignalBlocker quiet(toggle);
    toggle->setChecked(on);
    const auto& l10n = localizationsOf(toggle);
    // The tooltip names what the next click will do, not the present state: a switch that is on
    // offers to deactivate.
    toggle->setToolTip(on ? l10n.deactivate() : l10n.activate());
}

QWidget* switchRow(const QString& label, ToggleSwitch* toggle) {
    auto* line = new QWidget;
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->addWidget(new ElidedLabel(label, nullptr, kSettingsLabelLines), 1);
    layout->addWidget(toggle);
    return line;
}

QComboBox* channelSelector(const QObject* context, std::size_t count) {
    auto* box = new QComboBox;
    box->setObjectName(QStringLiteral("channelSelector"));
    box->setStyleSheet(arrowStyle());
    box->setFixedHeight(kSettingsRowHeight);
    const QString name = localizationsOf(context).temperatureChannel();
    for (std::size_t i = 0; i < count; ++i) {
        // Labels count from 1 while the event carries the index from 0: the entry ending in "3"
        // sends ChannelSelected{2}.
        box->addItem(name + QStringLiteral(" ") + QString::number(i + 1));
    }
    // activated is emitted only when the user picks an entry, not when setIndex() moves the
    // selection, so following the state does not select a channel again.
    QObject::connect(box, &QComboBox::activated, box, [box](int index) {
        sendTo(box, [index](auto& c) { c.add(ChannelSelected{index}); })();
    });
    return box;
}

// An index of -1, which findText() and findData() return when nothing matches, leaves the box
// without a selection.
void setIndex(QComboBox* box, int index) {
    const QSignalBlocker quiet(box);
    box->setCurrentIndex(index);
}

// Loading and failure take the whole page; true when the form follows.
bool statusShown(QWidget* page, QVBoxLayout* column, ProcessStatus status, bool showable) {
    // Loading is tested before showable, so a page that has no data yet shows the indicator and
    // not the failure message.
    if (status == ProcessStatus::loading) {
        column->addStretch(1);
        column->addWidget(new LoadingIndicator, 0, Qt::AlignCenter);
        column->addStretch(1);
        return true;
    }
    // Data that cannot be shown gets the same message as a failed load, whatever the status says.
    if (status == ProcessStatus::failure || !showable) {
        auto* message = new QLabel(localizationsOf(page).failedToLoadData());
        message->setObjectName(QStringLiteral("failedToLoad"));
        message->setWordWrap(true);
        column->addWidget(message);
        column->addStretch(1);
        return true;
    }
    // False means that nothing was added to the column and build() has to lay out the form itself.
    return false;
}

} // namespace

// Only completeness is judged here; unlike a limit, an offset is not compared with a range.
std::optional<QString> offsetFieldMessage(const QObject* context, const QString& text) {
    // "-." and "-," pass here; the save reads them as no number.
    if (isIncompleteNumber(text) && text != QStringLiteral("-.") && text != QStringLiteral("-,")) {
        return localizationsOf(context).pleaseEnterValue();
    }
    return std::nullopt;
}

// The checks run from the text itself outwards: completeness, then the range, then the other
// limit. Only the first problem found is reported, so a value out of range is never compared with
// the other limit.
std::optional<QString> limitFieldMessage(const QObject* context, const QString& text, const QString& other,
                                         const LimitRange& range, bool upper) {
    const auto& l10n = localizationsOf(context);
    if (isIncompleteNumber(text)) {
        return l10n.pleaseEnterValue();
    }
    const auto value = typedValue(text);
    const auto minimum = typedValue(QString::fromStdString(range.minimum));
    const auto maximum = typedValue(QString::fromStdString(range.maximum));
    // Both ends of the range are allowed: with a maximum of 100, 100 passes and 100.1 does not.
    // Each end is tested on its own, so one that cannot be read as a number is skipped while the
    // other still applies.
    if (value && ((minimum && *value < *minimum) || (maximum && *value > *maximum))) {
        return l10n.outsideOfRange();
    }
    // A half-typed opposite limit counts as absent, so it does not put a message under this field.
    const auto otherValue = isIncompleteNumber(other) ? std::nullopt : typedValue(other);
    if (value && otherValue) {
        // Equal limits are refused from either side: with 50 in both fields, the lower one must go
        // below and the upper one must exceed the other. A lower limit of 49.9 under an upper one
        // of 50 passes.
        if (!upper && *value >= *otherValue) {
            return l10n.valueMustBeBelowUpperLimit();
        }
        if (upper && *value <= *otherValue) {
            return l10n.valueMustExceedLowerLimit();
        }
    }
    return std::nullopt;
}

ThermometerChannelsPage::ThermometerChannelsPage(QWidget* parent) : ShapedSettingsPage(parent) {
    followController(controllerOf(this));
}

// Compares and also stores, so build() relies on this having run for the current state. If the
// channel count goes from 2 to 4, the first call returns false and the next one true. A new unit
// or selected channel is not part of the shape and is left to refresh().
bool ThermometerChannelsPage::sameShape() {
    const AlarmOffsetSettingsState& state = controllerOf(this).state();
    const Shape now{state.temperatureStatus, state.channelsShowable(), state.offsets.size()};
    const bool same = now == m_shape;
    m_shape = now;
    return same;
}

void ThermometerChannelsPage::build(QVBoxLayout* column) {
    // While the loading or failure view is up, refresh() must stay away from the widget pointers:
    // they are null before the first form and are not reset here after a later one.
    m_form = false;
    if (statusShown(this, column, m_shape.status, m_shape.showable)) {
        return;
    }
    m_form = true;
    const auto& l10n = localizationsOf(this);
    m_channels = channelSelector(this, m_shape.channels);
    column->addWidget(settingsRow(l10n.temperatureChannel() + QStringLiteral(":"), m_channels));
    column->addWidget(settingsDivider());

    m_units = new QComboBox;
    m_units->setObjectName(QStringLiteral("unitSelector"));
    m_units->setStyleSheet(arrowStyle());
    m_units->setFixedHeight(kSettingsRowHeight);
    for (const char* unit : {"°C", "°F", "K"}) {
        m_units->addItem(QString::fromUtf8(unit));
    }
    // The entry's text itself is sent as the unit, and refresh() finds the entry again by that
    // text, so the list and the state must spell units alike.
    connect(m_units, &QComboBox::activated, this, [this](int index) {
        const std::string unit = m_units->itemText(index).toStdString();
        sendTo(this, [unit](auto& c) { c.add(TemperatureUnitChanged{unit}); })();
    });
    column->addWidget(settingsRow(l10n.temperatureUnitsText(), m_units));
    column->addWidget(settingsDivider());

    m_channelSwitch = settingsSwitch(QStringLiteral("channelSwitch"), [this](bool on) {
        // One toggle sends two events in this order: the new value, then the mark that the
        // settings were edited.
        sendTo(this, [on](auto& c) {
            c.add(ChannelEnabledChanged{on});
            c.add(TemperatureSettingsEdited{});
        })();
    });
    column->addWidget(switchRow(l10n.channelActivated(), m_channelSwitch));
    m_types = new QComboBox;
    m_types->setObjectName(QStringLiteral("typeSelector"));
    m_types->setStyleSheet(arrowStyle());
    m_types->setFixedHeight(kSettingsRowHeight);
    for (const auto couple : enumValues<ThermometerCouple>()) {
        // The enum value is kept as item data, so reading the choice and finding it again in
        // refresh() depend neither on the displayed name nor on the position in the list.
        m_types->addItem(QString::fromStdString(name(couple)), static_cast<int>(couple));
    }
    connect(m_types, &QComboBox::activated, this, [this](int index) {
        const auto couple = static_cast<ThermometerCouple>(m_types->itemData(index).toInt());
        // Here the edited mark goes out ahead of the new value, the reverse of the two switches.
        sendTo(this, [couple](auto& c) {
            c.add(TemperatureSettingsEdited{});
            c.add(ThermocoupleTypeChanged{couple});
        })();
    });
    column->addWidget(settingsRow(l10n.type(), m_types));
    column->addWidget(settingsDivider());

    m_offsetSwitch = settingsSwitch(QStringLiteral("offsetSwitch"), [this](bool on) {
        sendTo(this, [on](auto& c) {
            c.add(OffsetEnabledChanged{on});
            c.add(TemperatureSettingsEdited{});
        })();
    });
    column->addWidget(switchRow(l10n.offsetActivated(), m_offsetSwitch));
    const QObject* context = this;
    // All parts of the pattern are optional, so text on the way to a number, such as "-" or "5,",
    // matches it; whether the number is complete is left to offsetFieldMessage(). The edit
    // callback carries no text, only the edited mark.
    m_offset = new CheckedField(
        QStringLiteral("offsetField"), QStringLiteral("^-?\\d{0,2}[.,]?\\d?"), InputFilter::refuse,
        [context](const QString& t) { return offsetFieldMessage(context, t); },
        sendTo(this, [](auto& c) { c.add(TemperatureSettingsEdited{}); }));
    // The label stays empty here because it contains the unit; refresh() fills it in.
    m_offsetRow = settingsRow(QString(), m_offset);
    column->addWidget(m_offsetRow);
    column->addStretch(1);
    m_save = settingsSaveButton(this, false, [this] {
        // The save event goes out only if check() accepts the text; otherwise the click sends
        // nothing to the controller.
        if (m_offset->check()) {
            sendTo(this, [](auto& c) { c.add(TemperatureSettingsSaveRequested{}); })();
        }
    });
    column->addWidget(m_save);
}

void ThermometerChannelsPage::refresh() {
    if (!m_form) {
        return;
    }
    const AlarmOffsetSettingsState& state = controllerOf(this).state();
    // The selected channel indexes channelStates, offsets and offsetTexts without a range check,
    // so the state must keep it valid for all three while the form is shown.
    const auto channel = static_cast<std::size_t>(state.selectedChannel);
    setIndex(m_channels, state.selectedChannel);
    // A unit that is not among the three entries gives -1 and clears the selection.
    setIndex(m_units, m_units->findText(QString::fromStdString(state.unit)));
    setSwitch(m_channelSwitch, state.channelStates[channel].enabled);
    setIndex(m_types, m_types->findData(static_cast<int>(state.channelStates[channel].type)));
    setSwitch(m_offsetSwitch, state.offsets[channel].state);
    // Selecting another channel makes the same field follow that channel's text, so the widget is
    // not replaced.
    m_offset->follow(state.offsetTexts[channel]);
    setRowLabel(m_offsetRow, localizationsOf(this).offset() + QStringLiteral(" [") +
                                 QString::fromStdString(state.unit) + QStringLiteral("]"));
    showSaved(m_save, state.temperatureSaved);
}

ThermometerAlarmsPage::ThermometerAlarmsPage(QWidget* parent) : ShapedSettingsPage(parent) {
    followController(controllerOf(this));
}

bool ThermometerAlarmsPage::sameShape() {
    const AlarmOffsetSettingsState& state = controllerOf(this).state();
    // Status and channel count come from the alarm side of the state. As on the channels page, the
    // new shape is stored for build().
    const ThermometerChannelsPage::Shape now{state.alarmStatus, state.alarmsShowable(),
                                             state.alarmLimits.size()};
    const bool same = now == m_shape;
    m_shape = now;
    return same;
}

std::optional<QString> ThermometerAlarmsPage::limitMessage(const QString& text, bool upper) const {
    // The opposite limit is read from its field, not from the state, so what is typed there now
    // counts. Both fields must exist before this runs, since the other one is dereferenced.
    const AlarmOffsetSettingsState& state = controllerOf(this).state();
    const CheckedField* other = upper ? m_lower : m_upper;
    return limitFieldMessage(this, text, other->field()->text(), state.limitRange, upper);
}

void ThermometerAlarmsPage::build(QVBoxLayout* column) {
    m_form = false;
    if (statusShown(this, column, m_shape.status, m_shape.showable)) {
        return;
    }
    m_form = true;
    const auto& l10n = localizationsOf(this);
    const QString pattern = QStringLiteral("^-?\\d{0,4}[.,]?\\d?");
    // One function serves both limit fields, since the edited mark does not say which limit
    // changed.
    const auto edited = sendTo(this, [](auto& c) { c.add(AlarmSettingsEdited{}); });

    m_channels = channelSelector(this, m_shape.channels);
    column->addWidget(settingsRow(l10n.temperatureChannel() + QStringLiteral(":"), m_channels));
    column->addWidget(settingsDivider());

    m_upperSwitch = settingsSwitch(QStringLiteral("upperSwitch"), [this](bool on) {
        sendTo(this, [on](auto& c) {
            c.add(UpperLimitEnabledChanged{on});
            c.add(AlarmSettingsEdited{});
        })();
    });
    column->addWidget(switchRow(l10n.upperLimitEnabledText(), m_upperSwitch));
    // The message function refers to m_lower, which is created further down; it may only be called
    // once build() has finished.
    m_upper = new CheckedField(
        QStringLiteral("upperField"), pattern, InputFilter::refuse,
        [this](const QString& t) { return limitMessage(t, true); }, edited);
    m_upperRow = settingsRow(QString(), m_upper);
    column->addWidget(m_upperRow);
    column->addWidget(settingsDivider());

    m_lowerSwitch = settingsSwitch(QStringLiteral("lowerSwitch"), [this](bool on) {
        sendTo(this, [on](auto& c) {
            c.add(LowerLimitEnabledChanged{on});
            c.add(AlarmSettingsEdited{});
        })();
    });
    column->addWidget(switchRow(l10n.lowerLimitEnabled(), m_lowerSwitch));
    m_lower = new CheckedField(
        QStringLiteral("lowerField"), pattern, InputFilter::refuse,
        [this](const QString& t) { return limitMessage(t, false); }, edited);
    m_lowerRow = settingsRow(QString(), m_lower);
    column->addWidget(m_lowerRow);
    column->addStretch(1);
    m_save = settingsSaveButton(this, false, [this] {
        // Both results are taken before they are combined. Writing the calls directly into the &&
        // would skip the lower field's check whenever the upper one fails, and only one of two
        // wrong fields would be checked.
        const bool upperValid = m_upper->check();
        const bool lowerValid = m_lower->check();
        if (upperValid && lowerValid) {
            sendTo(this, [](auto& c) { c.add(AlarmSettingsSaveRequested{}); })();
        }
    });
    column->addWidget(m_save);
}

void ThermometerAlarmsPage::refresh() {
    if (!m_form) {
        return;
    }
    const AlarmOffsetSettingsState& state = controllerOf(this).state();
    const auto& l10n = localizationsOf(this);
    // The index must be valid for alarmLimits and for both lists of limit texts; nothing here
    // checks it.
    const auto channel = static_cast<std::size_t>(state.selectedChannel);
    const QString unit = QString::fromStdString(state.unit);
    setIndex(m_channels, state.selectedChannel);
    setSwitch(m_upperSwitch, state.alarmLimits[channel].upperLimitEnabled);
    setSwitch(m_lowerSwitch, state.alarmLimits[channel].lowerLimitEnabled);
    m_upper->follow(state.upperLimitTexts[channel]);
    m_lower->follow(state.lowerLimitTexts[channel]);
    // Each label is used twice, as the row's caption and as the start of the field's placeholder.
    const QString upperLabel = l10n.upperLimitIn() + QStringLiteral(" ") + unit;
    const QString lowerLabel = l10n.lowerLimitIn() + QStringLiteral(" ") + unit;
    setRowLabel(m_upperRow, upperLabel);
    setRowLabel(m_lowerRow, lowerLabel);
    // The hint of an unread limit stays "Not available".
    if (!m_upper->text()->unread) {
        // With the unit K and a maximum of "1300", the placeholder is the label followed by the
        // catalog's word for the maximum, as in "(max 1300 K)". It is set on each refresh because
        // unit and range can change without a new layout.
        m_upper->field()->setPlaceholderText(upperLabel + QStringLiteral(" (") + l10n.max() +
                                             QStringLiteral(" ") +
                                             QString::fromStdString(state.limitRange.maximum) +
                                             QStringLiteral(" ") + unit + QStringLiteral(")"));
    }
    if (!m_lower->text()->unread) {
        m_lower->field()->setPlaceholderText(lowerLabel + QStringLiteral(" (") + l10n.min() +
                                             QStringLiteral(" ") +
                                             QString::fromStdString(state.limitRange.minimum) +
                                             QStringLiteral(" ") + unit + QStringLiteral(")"));
    }
    showSaved(m_save, state.alarmSaved);
}

} // namespace hc
