/*
 * Builds three settings pages for a force gauge, for measuring options, units and alarm, which
 * read one shared controller state and answer user input with events to that controller. A page
 * notes the load status of its own part in sameShape(), builds rows from that noted status in
 * build(), and copies state values into the controls in refresh(). While the part loads, rows hold
 * an indicator and the control pointers stay null; after a failed load only a message is shown.
 * These null pointers are how refresh() and the save handlers tell the cases apart, so build()
 * resets them before anything else. The field checks at namespace level supply the message for
 * invalid text.
 */
#include "app/device_settings/force_gauge_pages.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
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
#include "app/ui/components/indicators.h"

namespace hc {
namespace {

using Controller = ForceGaugeSettingsController;

// Sends the event while the controller still exists.
std::function<void()> send(const QObject* context, std::function<void(Controller&)> event) {
    // The controller is looked up when send() is called, not when the returned function runs. The
    // closure keeps only a guarded pointer, so a callback that outlives the controller does
    // nothing.
    QPointer<Controller> target(&provided<Controller>(context));
    return [target, event = std::move(event)] {
        if (target) {
            event(*target);
        }
    };
}

const ForceGaugeSettingsState& stateOf(const QObject* context) {
    return provided<Controller>(context).state();
}

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

// Notes the status of the page's part of the load; true when it is the one the page was built for.
bool sameStatus(ProcessStatus& noted, ProcessStatus now) {
    // The comparison must come before the assignment. After a change from loading to another
    // status the first call returns false and a second call with the same status returns true, so
    // one change is reported once.
    const bool same = noted == now;
    noted = now;
    return same;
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

// The control, or the loading look in its place while the part loads (no control is made then).
QWidget* orLoading(QWidget* control) {
    // The indicator is made only when the control is null, so a row gets exactly one widget either
    // way.
    return control != nullptr ? control : new LoadingIndicator;
}

QString gaugeLabelWithUnit(const QString& label, const QString& unit) {
    return label + QStringLiteral(" [") + unit + QStringLiteral("]");
}

// The decimals take what the area text can show of the instrument's value.
QString areaPattern(const std::string& areaUnit) {
    // Only the number of decimals is computed here; the unit decides the digits before the
    // separator: three for cm², one for m² and ft², two for the others. With 4 decimals, cm² takes
    // "-123.4567" but not "1234". Every part of the pattern is optional, so an empty field or a
    // lone "-" can stand while the user types.
    const QString decimals = QString::number(areaDecimals(areaUnit) + kExtraAreaDecimals);
    if (areaUnit == "cm²") {
        return QStringLiteral("^-?\\d{0,3}([.,]\\d{0,%1})?$").arg(decimals);
    }
    if (areaUnit == "m²" || areaUnit == "ft²") {
        return QStringLiteral("^-?\\d{0,1}([.,]\\d{0,%1})?$").arg(decimals);
    }
    return QStringLiteral("^-?\\d{0,2}([.,]\\d{0,%1})?$").arg(decimals);
}

// The field takes what the pattern accepts from the next key on; its text stays.
void followPattern(CheckedField* checked, const QString& pattern) {
    // The validator is searched for among the field's direct children, so it has to be parented to
    // the line edit itself. If there is none, nothing changes. The expression is replaced only
    // when its pattern differs, which spares the work on refreshes that leave the unit alone.
    auto* validator =
        checked->field()->findChild<QRegularExpressionValidator*>(QString(), Qt::FindDirectChildrenOnly);
    if (validator != nullptr && validator->regularExpression().pattern() != pattern) {
        validator->setRegularExpression(QRegularExpression(pattern));
    }
}

QStringList textsOf(const std::vector<std::string>& values) {
    QStringList texts;
    for (const auto& value : values) {
        texts.push_back(text(value));
    }
    return texts;
}

// The limit rows an alarm mode shows: none for "Off", one for "Above" or "Below", else both.
struct LimitRows {
    bool upper = false;
    bool lower = false;
};
// The mode is compared by its localized display name, since that is what the selector sends and
// the state holds. A name that matches none of the three, an unset one for example, shows both
// rows.
LimitRows limitRowsOf(const QObject* context, const std::string& modeName) {
    const auto names = alarmModeDisplayNames(context);
    const QString mode = text(modeName);
    if (mode == names.at("Off")) {
        return {};
    }
    // For "Above" the first test is true and the second false, giving the upper row alone; for
    // "Below" it is the reverse. Each limit is thus hidden by the name of the opposite mode.
    return {mode != names.at("Below"), mode != names.at("Above")};
}

} // namespace

// Only the required-value check applies here; no range is tested for the area or the zeros
// threshold.
std::optional<QString> measuringOptionFieldMessage(const QObject* context, const QString& typed) {
    return requiredValueMessage(context, typed);
}

std::optional<QString> gravityFieldMessage(const QObject* context, const QString& typed) {
    // Tested first so that an empty field gets the required-value message and not the one about
    // valid gravity values.
    if (auto empty = requiredValueMessage(context, typed)) {
        return empty;
    }
    // Takes 9, a point or comma, then 8 or 9 and up to three more digits. "9.81" and "9,8" pass;
    // "9.7" fails on the first decimal and "9.80665" on its length. This is narrower than the
    // field's typing pattern, which must let a half-typed "9" through.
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

ForceGaugeMeasuringOptionsPage::ForceGaugeMeasuringOptionsPage(QWidget* parent) : ShapedSettingsPage(parent) {
    followController(provided<Controller>(this));
}

bool ForceGaugeMeasuringOptionsPage::sameShape() {
    // Only the status of the options part counts, so loading or failure of the units or alarm part
    // does not change this page's shape. The call also stores the status that build() then reads.
    return sameStatus(m_status, stateOf(this).optionsStatus);
}

void ForceGaugeMeasuringOptionsPage::build(QVBoxLayout* column) {
    // Cleared before the failure return, so that refresh() and the save handler never use controls
    // from an earlier build. A null m_save stands for a failed load, a null m_area with m_save set
    // for one still running.
    m_areaRow = m_thresholdRow = nullptr;
    m_direction = nullptr;
    m_area = m_threshold = m_gravity = nullptr;
    m_save = nullptr;
    if (failureShown(this, column, m_status)) {
        return;
    }
    const auto& l10n = localizationsOf(this);
    if (m_status != ProcessStatus::loading) {
        QStringList directions;
        for (const auto& entry : measuringDirectionDisplayNames(this)) {
            directions.push_back(entry.second);
        }
        m_direction = new SelectionControl(
            QStringLiteral("directionSelector"), directions, [this](const QString& name) {
                // The event carries a guarded pointer to the page, which turns null if the page is
                // destroyed before the pointer is used.
                QPointer<QWidget> context(this);
                send(this, [name, context](Controller& c) {
                    c.add(MeasuringDirectionChanged{name.toStdString(), context});
                })();
            });
        const auto edited = send(this, [](Controller& c) { c.add(MeasuringOptionsEdited{}); });
        const QObject* context = this;
        const auto required = [context](const QString& t) { return measuringOptionFieldMessage(context, t); };
        // The pattern follows the area unit.
        m_area = new CheckedField(QStringLiteral("areaField"), areaPattern(stateOf(this).areaUnit),
                                  InputFilter::refuse, required, edited);
        m_threshold = new CheckedField(QStringLiteral("zerosThresholdField"),
                                       QStringLiteral("^-?\\d{0,2}([.,]\\d{0,4})?$"), InputFilter::refuse,
                                       required, edited);
        // The typing pattern allows one digit before the separator and four decimals; the narrower
        // range is left to the message function.
        m_gravity = new CheckedField(
            QStringLiteral("gravityField"), QStringLiteral("^-?\\d{0,1}([.,]\\d{0,4})?$"),
            InputFilter::refuse, [context](const QString& t) { return gravityFieldMessage(context, t); },
            edited);
    }
    column->addWidget(settingsRow(l10n.measuringDirectionText(), orLoading(m_direction)));
    column->addWidget(settingsDivider());
    // The label stays empty here because it contains the unit, which can change without a rebuild;
    // refresh() fills it in. The threshold row works the same way.
    m_areaRow = settingsRow(QString(), orLoading(m_area));
    column->addWidget(m_areaRow);
    column->addWidget(settingsDivider());
    m_thresholdRow = settingsRow(QString(), orLoading(m_threshold));
    column->addWidget(m_thresholdRow);
    column->addWidget(settingsDivider());
    column->addWidget(settingsRow(gaugeLabelWithUnit(l10n.gravityValueText(), QStringLiteral("m/s²")),
                                  orLoading(m_gravity)));
    column->addStretch(1);
    m_save = settingsSaveButton(this, false, [this] {
        // The three fields are created together, so testing one pointer covers them all. The
        // button exists during loading too, which is why the test is needed.
        if (m_area == nullptr) {
            return; // still loading
        }
        // Form by form, stopping at the first that is not valid.
        if (m_area->check() && m_threshold->check() && m_gravity->check()) {
            send(this, [](Controller& c) { c.add(MeasuringOptionsSaveRequested{}); })();
        }
    });
    column->addWidget(m_save);
}

void ForceGaugeMeasuringOptionsPage::refresh() {
    if (m_save == nullptr) {
        return; // the failed-to-load message
    }
    const ForceGaugeSettingsState& state = stateOf(this);
    const auto& l10n = localizationsOf(this);
    // Labels are set before the loading check below, so the rows carry their names and units while
    // indicators still stand in for the controls.
    setRowLabel(m_areaRow, gaugeLabelWithUnit(l10n.surface(), text(state.areaUnit)));
    setRowLabel(m_thresholdRow, gaugeLabelWithUnit(l10n.zerosThresholdText(), text(state.forceUnit)));
    showSaved(m_save, state.optionsSaved);
    if (m_area == nullptr) {
        return;
    }
    m_direction->setValue(text(state.directionName));
    // The pattern and the text come from the same state, so after a change of area unit the field
    // moves to the new unit's digit limits together with its value.
    followPattern(m_area, areaPattern(state.areaUnit));
    m_area->follow(state.areaText);
    m_threshold->follow(state.zerosThresholdText);
    m_gravity->follow(state.gravityText);
}

ForceGaugeUnitsPage::ForceGaugeUnitsPage(QWidget* parent) : ShapedSettingsPage(parent) {
    followController(provided<Controller>(this));
}

bool ForceGaugeUnitsPage::sameShape() {
    return sameStatus(m_status, stateOf(this).unitsStatus);
}

void ForceGaugeUnitsPage::build(QVBoxLayout* column) {
    m_forceUnit = m_areaUnit = nullptr;
    if (failureShown(this, column, m_status)) {
        return;
    }
    const auto& l10n = localizationsOf(this);
    if (m_status != ProcessStatus::loading) {
        // Changes only what the entries look like. The selectors' values remain the unit strings
        // of the state, which is what setValue() is given in refresh().
        const auto label = [this](const QString& unit) {
            return unitDisplayLabel(localizationsOf(this), unit);
        };
        // The entries follow the force unit's group.
        m_forceUnit = new SelectionControl(
            QStringLiteral("forceUnitSelector"), {},
            [this](const QString& unit) {
                send(this, [unit](Controller& c) { c.add(ForceUnitChanged{unit.toStdString()}); })();
            },
            label);
        m_areaUnit = new SelectionControl(
            QStringLiteral("areaUnitSelector"), textsOf(areaUnitChoices()),
            [this](const QString& unit) {
                send(this, [unit](Controller& c) { c.add(AreaUnitChanged{unit.toStdString()}); })();
            },
            label);
    }
    column->addWidget(settingsRow(l10n.measurementUnit(), orLoading(m_forceUnit)));
    column->addWidget(settingsDivider());
    column->addWidget(settingsRow(l10n.surfaceUnit(), orLoading(m_areaUnit)));
    column->addStretch(1);
}

void ForceGaugeUnitsPage::refresh() {
    // Null both while loading and after a failure, so one test covers the two cases. This page has
    // no save button: choosing an entry sends its event at once.
    if (m_forceUnit == nullptr) {
        return;
    }
    const ForceGaugeSettingsState& state = stateOf(this);
    // The entries are replaced before the value is set, because the choices depend on the current
    // force unit and the value has to be found among them.
    m_forceUnit->setValues(textsOf(forceUnitChoices(state.forceUnit)));
    m_forceUnit->setValue(text(state.forceUnit));
    m_areaUnit->setValue(text(state.areaUnit));
}

ForceGaugeAlarmPage::ForceGaugeAlarmPage(QWidget* parent) : ShapedSettingsPage(parent) {
    followController(provided<Controller>(this));
}

bool ForceGaugeAlarmPage::sameShape() {
    return sameStatus(m_status, stateOf(this).alarmStatus);
}

std::optional<QString> ForceGaugeAlarmPage::limitMessage(const QString& typed, bool upper) const {
    const ForceGaugeSettingsState& state = stateOf(this);
    // The upper field is checked against the lower limit's text and the reverse. The text is read
    // from the state at the moment of the check, so the comparison uses what the other model holds
    // then.
    const EditableTextModel& other = upper ? state.lowerLimitText : state.upperLimitText;
    return forceLimitFieldMessage(this, typed, text(other->text), upper);
}

void ForceGaugeAlarmPage::build(QVBoxLayout* column) {
    m_mode = nullptr;
    m_upperRows.clear();
    m_lowerRows.clear();
    m_upper = m_lower = nullptr;
    m_save = nullptr;
    if (failureShown(this, column, m_status)) {
        return;
    }
    const auto& l10n = localizationsOf(this);
    if (m_status != ProcessStatus::loading) {
        const auto names = alarmModeDisplayNames(this);
        QStringList modes;
        // The keys fix the order of the entries, while the names give the localized text that is
        // shown and sent.
        for (const auto& key : forceAlarmModeKeys()) {
            modes.push_back(names.at(key));
        }
        m_mode =
            new SelectionControl(QStringLiteral("alarmModeSelector"), modes, [this](const QString& name) {
                QPointer<QWidget> context(this);
                send(this, [name, context](Controller& c) {
                    c.add(ForceAlarmModeChanged{context, name.toStdString()});
                })();
            });
        // The decimals take what a limit can show of the instrument's value.
        const QString pattern = QStringLiteral("^-?\\d{0,5}([.,]\\d{0,%1})?$").arg(kMaxLimitDecimals);
        const auto edited = send(this, [](Controller& c) { c.add(AlarmSettingsEdited{}); });
        m_upper = new CheckedField(
            QStringLiteral("upperField"), pattern, InputFilter::refuse,
            [this](const QString& t) { return limitMessage(t, true); }, edited);
        m_lower = new CheckedField(
            QStringLiteral("lowerField"), pattern, InputFilter::refuse,
            [this](const QString& t) { return limitMessage(t, false); }, edited);
    }
    column->addWidget(settingsRow(l10n.mode(), orLoading(m_mode)));
    // Both limit rows are built; the mode shows them.
    m_upperRows = {settingsDivider(), settingsRow(QString(), orLoading(m_upper))};
    // Each list holds the divider first and the labelled row last. refresh() relies on this order
    // when it sets the label through back(), and it hides the divider along with its row.
    m_lowerRows = {settingsDivider(), settingsRow(QString(), orLoading(m_lower))};
    for (QWidget* row : m_upperRows + m_lowerRows) {
        column->addWidget(row);
    }
    column->addStretch(1);
    m_save = settingsSaveButton(this, false, [this] {
        if (m_upper == nullptr) {
            return; // still loading
        }
        // Worked out at the click and not at build time, since the mode can change without a
        // rebuild.
        const LimitRows shown = limitRowsOf(this, stateOf(this).alarmModeName);
        // A hidden limit counts as valid, so leftover text in it cannot block saving. In mode
        // "Above" only the upper field is checked and the event carries true and false. The two
        // checks are separate statements, so a bad upper limit does not keep the lower one from
        // being checked as well.
        const bool upperValid = !shown.upper || m_upper->check();
        const bool lowerValid = !shown.lower || m_lower->check();
        if (upperValid && lowerValid) {
            send(this, [shown](Controller& c) {
                c.add(ForceAlarmLimitsSaveRequested{shown.upper, shown.lower});
            })();
        }
    });
    column->addWidget(m_save);
}

void ForceGaugeAlarmPage::refresh() {
    // Past this point both row lists are filled, because build() fills them before it creates the
    // button; back() below depends on that.
    if (m_save == nullptr) {
        return; // the failed-to-load message
    }
    const ForceGaugeSettingsState& state = stateOf(this);
    const auto& l10n = localizationsOf(this);
    const LimitRows shown = limitRowsOf(this, state.alarmModeName);
    // Visibility is set on every refresh, so a mode change shows or hides rows without rebuilding
    // the page or losing the field controls.
    for (QWidget* row : m_upperRows) {
        row->setVisible(shown.upper);
    }
    for (QWidget* row : m_lowerRows) {
        row->setVisible(shown.lower);
    }
    // "Off" leaves the mode row alone.
    m_save->setVisible(shown.upper || shown.lower);
    const QString unit = text(state.forceUnit);
    setRowLabel(m_upperRows.back(), gaugeLabelWithUnit(l10n.upperLimit(), unit));
    setRowLabel(m_lowerRows.back(), gaugeLabelWithUnit(l10n.lowerLimit(), unit));
    showSaved(m_save, state.alarmSaved);
    // While loading, the rows already have their labels and visibility, but there are no controls
    // to take values.
    if (m_mode == nullptr) {
        return;
    }
    m_mode->setValue(text(state.alarmModeName));
    m_upper->follow(state.upperLimitText);
    m_lower->follow(state.lowerLimitText);
}

} // namespace hc
