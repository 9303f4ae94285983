/*
 * Shows and edits the flow meter's pipe, fluid, temperature-input and alarm settings, one page and
 * one controller for each. In each page sameShape compares the load status, build makes the
 * widgets once for that status, and refresh copies the state into them; edits go back as events
 * through a Sender. Two free functions hold the rules for typed values: checkPipeGeometry keeps
 * the pipe's diameters and thicknesses consistent, and flowAlarmLimitMessage keeps the two alarm
 * limits in order. The pipe page uses its check twice, for the field's message and for the events
 * an edit sends.
 */
#include "app/device_settings/flow_meter_pages.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>
#include <array>
#include <cmath>
#include <exception>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "app/base/enum_names.h"
#include "app/device_settings/alarm_offset_settings_controller.h"
#include "app/device_settings/device_settings_dialog.h"
#include "app/device_settings/settings_page_parts.h"
#include "app/device_settings/settings_service.h"
#include "app/drivers/value_maps.h"
#include "app/l10n/localization_scope.h"
#include "app/ui/app_scope.h"
#include "app/ui/components/focus_keeping.h"

namespace hc {
namespace {

// Bounds in millimetres, all inclusive: an inner diameter of exactly 10 and outer diameters of
// exactly 20 and 9999 pass.
constexpr double kMinimumInnerDiameter = 10;
constexpr double kMinimumOuterDiameter = 20;
constexpr double kMaximumOuterDiameter = 9999;

// Folds an empty text and whatever typedNumber throws on into "no value", so the callers need no
// exception handling while someone is still typing.
std::optional<double> numberIn(const QString& text) {
    if (text.isEmpty()) {
        return std::nullopt;
    }
    try {
        return typedNumber(text.toStdString());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The length a field stands for: the instrument's whole number while the field still shows it (its text
// is rounded to one decimal), else the typed number; none for a field without one.
std::optional<double> setLength(const EditableTextModel& text) {
    if (untouchedUnread(*text)) {
        return std::nullopt;
    }
    // If the instrument gave 88.94 and the field shows "88.9", the sum uses 88.94; once the text
    // differs, the typed number counts. Without this, rounding would creep into the diameters
    // computed from untouched fields.
    if (text->number && text->text == text->numberText) {
        return *text->number;
    }
    return numberIn(QString::fromStdString(text->text));
}

bool outerInRange(double outer) {
    return outer >= kMinimumOuterDiameter && outer <= kMaximumOuterDiameter;
}

// Adds events to the controller while it exists; the dialog's scope may close it before the page goes.
template <class Controller> struct Sender {
    QPointer<Controller> target;
    template <class Event> void operator()(Event event) const {
        if (target) {
            target->add(std::move(event));
        }
    }
};

template <class Controller> Sender<Controller> senderOf(const QObject* page) {
    return Sender<Controller>{&provided<Controller>(page)};
}

// Hands out a reference, so a caller that needs a state to stay put while it sends events has to
// copy it, as lengthEdited does.
template <class Controller> const auto& stateOf(const QObject* page) {
    return provided<Controller>(page).state();
}

QString withUnit(const QString& label, const std::string& unit) {
    return label + QStringLiteral(" [") + QString::fromStdString(unit) + QStringLiteral("]");
}

// The display names in the order of the instrument's codes.
template <class Key, class Value>
QStringList namesInCodeOrder(const valuemaps::CodeMap<Value>& codes, const std::map<Key, QString>& names) {
    // Walks the codes because the map of names is sorted by key, which is not the order wanted in
    // the list. A code without a name is left out, and a name shared by two codes appears once.
    QStringList ordered;
    for (const auto& entry : codes.entries()) {
        const auto it = names.find(entry.value);
        if (it != names.end() && !ordered.contains(it->second)) {
            ordered.push_back(it->second);
        }
    }
    return ordered;
}

// A length as the pipe controller shows it: whole millimetres without decimals, else one.
QString lengthShown(double value) {
    return QString::fromStdString(fixedNumberText(value, value == std::floor(value) ? 0 : 1));
}

// Asks only for a finished number and knows no range; the temperature fields use it.
std::optional<QString> completeNumber(const QObject* context, const QString& text) {
    if (isIncompleteNumber(text)) {
        return localizationsOf(context).pleaseEnterValue();
    }
    return std::nullopt;
}

// Checks the fields in order, stopping at the first that fails; true when all passed.
bool allPass(std::initializer_list<const CheckedField*> fields) {
    // Fields after the first failure are not checked in this call, so the order of the arguments
    // decides which one is looked at first.
    for (const CheckedField* field : fields) {
        if (!field->check()) {
            return false;
        }
    }
    return true;
}

QStringList thermocoupleNames() {
    QStringList names;
    for (const auto couple : enumValues<ThermometerCouple>()) {
        names.push_back(QString::fromStdString(name(couple)));
    }
    return names;
}

// Inverse of thermocoupleNames. The lists offer just those names, so K is the answer only for a
// text that is not one of them.
ThermometerCouple thermocoupleNamed(const QString& shown) {
    for (const auto couple : enumValues<ThermometerCouple>()) {
        if (QString::fromStdString(name(couple)) == shown) {
            return couple;
        }
    }
    return ThermometerCouple::K;
}

} // namespace

// Works from outer = inner + 2 × wall + 2 × liner. The typed text stands for the given field and
// the other lengths come from the state. A failure returns a message and no events; a success
// returns no message and the events that write the typed length together with the diameter that
// follows from it. Nothing is sent here, so the function can serve as a field's check.
PipeGeometryCheck checkPipeGeometry(const QObject* context, const FlowMeterPipeState& state, PipeField field,
                                    const QString& text) {
    const auto& l = localizationsOf(context);
    // A lone separator is the start of a number, so it gets the "please enter" message and is not
    // parsed.
    const auto value =
        text == QStringLiteral(".") || text == QStringLiteral(",") ? std::nullopt : numberIn(text);
    if (!value) {
        return {l.pleaseEnterValue(), {}};
    }
    const double v = *value;
    const PipeGeometryCheck invalid{l.enterValidValue(), {}};
    // The state holds the liner's shown name, so it is compared with the catalog text of "No
    // liner" and not with the key.
    const bool noLiner =
        QString::fromStdString(state.linerMaterialName) == linerDisplayNames(context).at("No liner");
    const auto inner = setLength(state.innerDiameterText);
    const auto outer = setLength(state.outerDiameterText);
    const auto wall = setLength(state.wallThicknessText);
    const auto liner = setLength(state.linerThicknessText);
    // The liner lies on both sides of the bore, so it counts twice; with no liner the thickness
    // still held in the state counts as 0.
    const auto linerPart = [&](double thickness) { return noLiner ? 0.0 : 2 * thickness; };

    switch (field) {
    case PipeField::outerDiameter:
        if (!outerInRange(v)) {
            return invalid;
        }
        if (wall && liner) {
            // Outer 100, liner 2 and wall 5 leave an inner diameter of 100 - 4 - 10 = 86. If less
            // than 10 remained, the typed outer diameter would be refused.
            const double followingInner = v - linerPart(*liner) - 2 * *wall;
            if (followingInner < kMinimumInnerDiameter) {
                return invalid;
            }
            return {std::nullopt, {InnerDiameterSet{followingInner}, OuterDiameterSet{v}}};
        }
        // Without both thicknesses the inner diameter cannot be worked out, so only the typed one
        // is written.
        return {std::nullopt, {OuterDiameterSet{v}}};
    case PipeField::innerDiameter:
        if (v < kMinimumInnerDiameter) {
            return invalid;
        }
        if (wall && liner) {
            // The reverse sum: inner 86, liner 2 and wall 5 give 86 + 4 + 10 = 100. An inner
            // diameter of 9990 with wall 5 and no liner would need 10000, which is above the
            // maximum, and is refused.
            const double followingOuter = v + linerPart(*liner) + 2 * *wall;
            if (!outerInRange(followingOuter)) {
                return invalid;
            }
            return {std::nullopt, {InnerDiameterSet{v}, OuterDiameterSet{followingOuter}}};
        }
        return {std::nullopt, {InnerDiameterSet{v}}};
    case PipeField::wallThickness:
        if (inner && outer && liner) {
            // A new wall keeps the inner diameter and moves the outer one. The present outer
            // diameter must also leave a bore of at least 10: with inner 80, outer 100 and no
            // liner, a wall of 6 passes (new outer 92, bore 88), while 46 fails because 100 - 92 =
            // 8, although the new outer of 172 is in range.
            const double newOuter = *inner + linerPart(*liner) + 2 * v;
            if (!outerInRange(newOuter) || *outer - linerPart(*liner) - 2 * v < kMinimumInnerDiameter) {
                return invalid;
            }
            return {std::nullopt, {WallThicknessSet{v, newOuter}}};
        }
        // A length the outer diameter follows from is not known: the typed thickness is still written.
        return {std::nullopt, {WallThicknessSet{v, std::nullopt}}};
    case PipeField::linerThickness:
        if (inner && wall) {
            // The inner diameter is kept here too: inner 80, wall 5 and a typed liner of 3 give 80
            // + 6 + 10 = 96.
            const double newOuter = *inner + linerPart(v) + 2 * *wall;
            if (!outerInRange(newOuter)) {
                return invalid;
            }
            return {std::nullopt, {LinerThicknessSet{v, newOuter}}};
        }
        return {std::nullopt, {LinerThicknessSet{v, std::nullopt}}};
    }
    return {};
}

// One check for both limits; `upper` tells which of them `text` is, and `other` is the opposite
// one. The comparison is strict, so equal limits such as 5 and 5 fail from either side.
std::optional<QString> flowAlarmLimitMessage(const QObject* context, const QString& text,
                                             const QString& other, bool upper) {
    const auto& l = localizationsOf(context);
    if (isIncompleteNumber(text)) {
        return l.pleaseEnterValue();
    }
    const auto value = numberIn(text);
    // An unfinished opposite limit is not compared, so it cannot make this field fail; its own
    // check deals with it.
    const auto otherValue = isIncompleteNumber(other) ? std::nullopt : numberIn(other);
    if (value && otherValue) {
        if (!upper && !(*otherValue > *value)) {
            return l.valueMustBeBelowUpperLimit();
        }
        if (upper && !(*otherValue < *value)) {
            return l.valueMustExceedLowerLimit();
        }
    }
    return std::nullopt;
}

// ---- Pipe ----

namespace {

// Maps a field to its text in the state, so the loops over kPipeFields can treat the four lengths
// alike.
EditableTextModel lengthText(const FlowMeterPipeState& state, PipeField which) {
    switch (which) {
    case PipeField::innerDiameter:
        return state.innerDiameterText;
    case PipeField::outerDiameter:
        return state.outerDiameterText;
    case PipeField::wallThickness:
        return state.wallThicknessText;
    case PipeField::linerThickness:
        return state.linerThicknessText;
    }
    return state.innerDiameterText;
}

constexpr PipeField kPipeFields[] = {PipeField::innerDiameter, PipeField::outerDiameter,
                                     PipeField::wallThickness, PipeField::linerThickness};

// Same comparison as in checkPipeGeometry, so the thickness row is hidden just when the thickness
// counts as 0.
bool lined(const QObject* context, const FlowMeterPipeState& state) {
    return QString::fromStdString(state.linerMaterialName) != linerDisplayNames(context).at("No liner");
}

} // namespace

FlowMeterPipePage::FlowMeterPipePage(QWidget* parent) : ShapedSettingsPage(parent) {
    followController(provided<FlowMeterPipeController>(this));
}

// Stores the status before returning, because build reads m_status to decide between a status
// display and the form.
bool FlowMeterPipePage::sameShape() {
    const FlowMeterPipeState& state = stateOf<FlowMeterPipeController>(this);
    const bool same = state.status == m_status;
    m_status = state.status;
    return same;
}

// Empties the field arrays before the early return; refresh and lengthEdited test their entries
// for null, and m_form keeps refresh away while only a status is shown.
void FlowMeterPipePage::build(QVBoxLayout* column) {
    m_form = false;
    m_lengths = {};
    m_lengthRows = {};
    if (settingsStatusShown(this, column, m_status)) {
        return;
    }
    m_form = true;
    const auto& l = localizationsOf(this);
    const auto send = senderOf<FlowMeterPipeController>(this);
    // Becomes null when the page is destroyed, so a callback that runs later does not pass on a
    // stale address.
    const QPointer<QWidget> context(this);

    m_pipeMaterial = new SelectionControl(
        QStringLiteral("pipeMaterialList"),
        namesInCodeOrder(valuemaps::flow::pipeMaterial(), pipeMaterialDisplayNames(this)),
        [send, context](const QString& name) {
            send(PipeMaterialSelected{context, name.toStdString()});
        });
    column->addWidget(settingsRow(l.pipeMaterialText(), m_pipeMaterial));
    column->addWidget(settingsDivider());

    // Makes one length field and files it under its enum value, so the order of the calls is only
    // the order on screen. The check reads the state when it runs, so it sees the other lengths as
    // they are then. The label stays empty until refresh, which knows the unit.
    const auto lengthRow = [&](PipeField which, const QString& name, const char* pattern) {
        auto* made = new CheckedField(
            name, QString::fromLatin1(pattern), InputFilter::clear,
            [this, which](const QString& typed) {
                return checkPipeGeometry(this, stateOf<FlowMeterPipeController>(this), which, typed).message;
            },
            [this, which] { lengthEdited(which); });
        const auto index = static_cast<std::size_t>(which);
        m_lengths[index] = made;
        m_lengthRows[index] = settingsRow(QString(), made);
        column->addWidget(m_lengthRows[index]);
    };
    lengthRow(PipeField::wallThickness, QStringLiteral("wallThicknessField"), kPipeThicknessPattern);
    lengthRow(PipeField::innerDiameter, QStringLiteral("innerDiameterField"), kPipeDiameterPattern);
    lengthRow(PipeField::outerDiameter, QStringLiteral("outerDiameterField"), kPipeDiameterPattern);
    column->addWidget(settingsDivider());

    m_linerMaterial =
        new SelectionControl(QStringLiteral("linerMaterialList"),
                             namesInCodeOrder(valuemaps::flow::linerMaterial(), linerDisplayNames(this)),
                             [send, context](const QString& name) {
                                 send(LinerMaterialSelected{context, name.toStdString()});
                             });
    column->addWidget(settingsRow(l.linerMaterialText(), m_linerMaterial));
    // Shown while there is a liner: a choice of liner keeps the list under the keyboard.
    lengthRow(PipeField::linerThickness, QStringLiteral("linerThicknessField"), kPipeThicknessPattern);
    column->addStretch(1);
}

// Sends the typed length with the diameter that follows from it, then updates the other fields by
// hand, since no new state arrives to trigger refresh.
void FlowMeterPipePage::lengthEdited(PipeField which) {
    // A copy, so the same texts are compared before and after the events. The comparison below can
    // find a difference only because the copied state still refers to the texts the controller
    // writes to.
    const FlowMeterPipeState state = stateOf<FlowMeterPipeController>(this);
    const CheckedField* typed = m_lengths[static_cast<std::size_t>(which)];
    // Runs the field's check again for its events. When the text is invalid the list is empty, so
    // nothing is sent and no other field changes.
    const auto result = checkPipeGeometry(this, state, which, typed->field()->text());
    // The controller writes a following diameter into its text at once, without a new state.
    std::array<std::string, 4> before;
    for (const PipeField field : kPipeFields) {
        before[static_cast<std::size_t>(field)] = lengthText(state, field)->text;
    }
    const auto send = senderOf<FlowMeterPipeController>(this);
    for (const auto& event : result.events) {
        // Unpacks the variant, so the controller receives the concrete event type.
        std::visit([&send](const auto& e) { send(e); }, event);
    }
    for (const PipeField field : kPipeFields) {
        const auto index = static_cast<std::size_t>(field);
        const EditableTextModel text = lengthText(state, field);
        // The field being typed in is left alone so that its text is not replaced under the
        // cursor; the others are touched only if their text changed.
        if (field != which && m_lengths[index] != nullptr && text->text != before[index]) {
            m_lengths[index]->follow(text);
        }
    }
    // A thickness writes the outer diameter after the thickness itself; show it now.
    CheckedField* outer = m_lengths[static_cast<std::size_t>(PipeField::outerDiameter)];
    for (const auto& event : result.events) {
        // Only the two thickness events carry an outer diameter, and theirs is empty when it could
        // not be computed. With the 96 from a new liner, the field shows "96" straight from the
        // event.
        std::optional<double> followingOuter;
        if (const auto* wall = std::get_if<WallThicknessSet>(&event)) {
            followingOuter = wall->outerDiameter;
        } else if (const auto* liner = std::get_if<LinerThicknessSet>(&event)) {
            followingOuter = liner->outerDiameter;
        }
        if (followingOuter && outer != nullptr) {
            outer->field()->setText(lengthShown(*followingOuter));
        }
    }
}

void FlowMeterPipePage::refresh() {
    if (!m_form) {
        return;
    }
    const FlowMeterPipeState& state = stateOf<FlowMeterPipeController>(this);
    const auto& l = localizationsOf(this);
    m_pipeMaterial->setValue(QString::fromStdString(state.pipeMaterialName));
    m_linerMaterial->setValue(QString::fromStdString(state.linerMaterialName));
    // The thickness row goes when "No liner" is chosen; the liner list is named as the widget to
    // hold the focus, since that is where the choice was made.
    setVisibleKeepingFocus(m_lengthRows[static_cast<std::size_t>(PipeField::linerThickness)],
                           lined(this, state), m_linerMaterial->box());
    // Indexed by the enum value, like m_lengths, so the order must be that of PipeField and not
    // that of the rows on screen.
    const QString labels[] = {l.innerDiameter(), l.outerDiameter(), l.wallThicknessOfPipe(),
                              l.wallThicknessOfLiner()};
    for (const PipeField field : kPipeFields) {
        const auto index = static_cast<std::size_t>(field);
        if (m_lengths[index] != nullptr) {
            m_lengths[index]->follow(lengthText(state, field));
            setRowLabel(m_lengthRows[index], withUnit(labels[index], state.unit));
        }
    }
}

// ---- Fluid ----

FlowMeterFluidPage::FlowMeterFluidPage(QWidget* parent) : ShapedSettingsPage(parent) {
    followController(provided<FlowMeterFluidController>(this));
}

// Only the status decides the widgets here; changed names, texts and units are left to refresh.
bool FlowMeterFluidPage::sameShape() {
    const ProcessStatus now = stateOf<FlowMeterFluidController>(this).status;
    const bool same = now == m_status;
    m_status = now;
    return same;
}

void FlowMeterFluidPage::build(QVBoxLayout* column) {
    m_form = false;
    if (settingsStatusShown(this, column, m_status)) {
        return;
    }
    m_form = true;
    const auto& l = localizationsOf(this);
    const auto send = senderOf<FlowMeterFluidController>(this);
    const QPointer<QWidget> context(this);

    m_transducer = new SelectionControl(
        QStringLiteral("transducerList"), textList({"S", "M", "L", "SR", "MR"}),
        [send](const QString& type) { send(TransducerTypeSelected{type.toStdString()}); });
    column->addWidget(settingsRow(l.sensor(), m_transducer));
    m_fluid = new SelectionControl(QStringLiteral("fluidList"),
                                   namesInCodeOrder(valuemaps::flow::fluidType(), fluidDisplayNames(this)),
                                   [send, context](const QString& name) {
                                       send(FluidSelected{context, name.toStdString()});
                                   });
    column->addWidget(settingsRow(l.medium(), m_fluid));
    m_method = new SelectionControl(
        QStringLiteral("methodList"), textList({"Z", "V", "N", "W"}),
        [send](const QString& method) { send(MeasurementMethodSelected{method.toStdString()}); });
    column->addWidget(settingsRow(l.measurementMethodText(), m_method));
    column->addWidget(settingsDivider());

    const QObject* self = this;
    // Damping and threshold share this check, which asks for a value, and the edit callback below,
    // whose event carries no text.
    const auto check = [self](const QString& t) { return requiredValueMessage(self, t); };
    const auto edited = [send] { send(SetupEdited{}); };
    m_damping = new CheckedField(QStringLiteral("dampingField"), QString::fromLatin1(kDampingPattern),
                                 InputFilter::clear, check, edited);
    // Damping is always in seconds, so its label is final here; the threshold's unit comes from
    // the state and is set in refresh.
    column->addWidget(settingsRow(withUnit(l.dampingTimeText(), "s"), m_damping));
    m_threshold =
        new CheckedField(QStringLiteral("thresholdField"), QString::fromLatin1(kVelocityThresholdPattern),
                         InputFilter::clear, check, edited);
    m_thresholdRow = settingsRow(QString(), m_threshold);
    column->addWidget(m_thresholdRow);
    column->addStretch(1);
    m_save = settingsSaveButton(this, false, [this, send] {
        // Both fields must pass before the save is requested; when damping fails, the threshold is
        // not checked.
        if (allPass({m_damping, m_threshold})) {
            send(SetupSaveRequested{});
        }
    });
    column->addWidget(m_save);
}

void FlowMeterFluidPage::refresh() {
    if (!m_form) {
        return;
    }
    const FlowMeterFluidState& state = stateOf<FlowMeterFluidController>(this);
    m_transducer->setValue(QString::fromStdString(state.transducerType));
    m_fluid->setValue(QString::fromStdString(state.fluidName));
    m_method->setValue(QString::fromStdString(state.measurementMethod));
    // Both texts are set before either check, so the messages belong to the values now shown.
    m_damping->follow(state.dampingText);
    m_threshold->follow(state.thresholdText);
    m_damping->check();
    m_threshold->check();
    setRowLabel(m_thresholdRow, withUnit(localizationsOf(this).lowerThreshold(), state.velocityUnit));
    showSaved(m_save, state.saved);
}

// ---- Temperature inputs ----

FlowMeterTemperaturePage::FlowMeterTemperaturePage(QWidget* parent) : ShapedSettingsPage(parent) {
    followController(provided<FlowMeterTemperatureController>(this));
}

bool FlowMeterTemperaturePage::sameShape() {
    const ProcessStatus now = stateOf<FlowMeterTemperatureController>(this).status;
    const bool same = now == m_status;
    m_status = now;
    return same;
}

void FlowMeterTemperaturePage::build(QVBoxLayout* column) {
    m_form = false;
    if (settingsStatusShown(this, column, m_status)) {
        return;
    }
    m_form = true;
    const auto& l = localizationsOf(this);
    const auto send = senderOf<FlowMeterTemperatureController>(this);
    const QObject* self = this;
    // The three temperature fields differ only in name; pattern, check and edit event are shared.
    const auto temperatureField = [self, send](const QString& name) {
        return new CheckedField(
            name, QString::fromLatin1(kFlowTemperaturePattern), InputFilter::clear,
            [self](const QString& t) { return completeNumber(self, t); }, [send] { send(SetupEdited{}); });
    };

    m_compensation = temperatureField(QStringLiteral("compensationField"));
    m_compensationRow = settingsRow(QString(), m_compensation);
    column->addWidget(m_compensationRow);
    column->addWidget(settingsDivider());
    m_ch1Type =
        new SelectionControl(QStringLiteral("ch1TypeList"), thermocoupleNames(), [send](const QString& t) {
            send(Ch1ThermocoupleSelected{thermocoupleNamed(t)});
        });
    column->addWidget(settingsRow(l.ch1Type(), m_ch1Type));
    m_ch1Offset = temperatureField(QStringLiteral("ch1OffsetField"));
    m_ch1OffsetRow = settingsRow(QString(), m_ch1Offset);
    column->addWidget(m_ch1OffsetRow);
    column->addWidget(settingsDivider());
    m_ch2Type =
        new SelectionControl(QStringLiteral("ch2TypeList"), thermocoupleNames(), [send](const QString& t) {
            send(Ch2ThermocoupleSelected{thermocoupleNamed(t)});
        });
    column->addWidget(settingsRow(l.ch2Type(), m_ch2Type));
    m_ch2Offset = temperatureField(QStringLiteral("ch2OffsetField"));
    m_ch2OffsetRow = settingsRow(QString(), m_ch2Offset);
    column->addWidget(m_ch2OffsetRow);
    column->addStretch(1);
    m_save = settingsSaveButton(this, false, [this, send] {
        // Checks the two channel offsets before the compensation, although that stands first on
        // the page; a failing offset ends the check there.
        if (allPass({m_ch1Offset, m_ch2Offset, m_compensation})) {
            send(SetupSaveRequested{});
        }
    });
    column->addWidget(m_save);
}

void FlowMeterTemperaturePage::refresh() {
    if (!m_form) {
        return;
    }
    const FlowMeterTemperatureState& state = stateOf<FlowMeterTemperatureController>(this);
    const auto& l = localizationsOf(this);
    m_ch1Type->setValue(QString::fromStdString(name(state.ch1Type)));
    m_ch2Type->setValue(QString::fromStdString(name(state.ch2Type)));
    m_compensation->follow(state.manualCompensationText);
    m_ch1Offset->follow(state.ch1OffsetText);
    m_ch2Offset->follow(state.ch2OffsetText);
    // Each field is checked on its own, unlike allPass, so one that fails does not keep the others
    // from being checked.
    for (const CheckedField* field : {m_compensation, m_ch1Offset, m_ch2Offset}) {
        field->check();
    }
    // All three labels take the state's temperature unit, so a unit passed on from the units page
    // appears here without a rebuild.
    setRowLabel(m_compensationRow, withUnit(l.manualCompensation(), state.temperatureUnit));
    setRowLabel(m_ch1OffsetRow, withUnit(l.ch1Offset(), state.temperatureUnit));
    setRowLabel(m_ch2OffsetRow, withUnit(l.ch2Offset(), state.temperatureUnit));
    showSaved(m_save, state.saved);
}

// ---- Alarm ----

FlowMeterAlarmPage::FlowMeterAlarmPage(QWidget* parent) : ShapedSettingsPage(parent) {
    followController(provided<FlowMeterAlarmController>(this));
}

// The alarm mode is not part of the comparison; a change of mode only shows or hides rows in
// refresh.
bool FlowMeterAlarmPage::sameShape() {
    const ProcessStatus status = stateOf<FlowMeterAlarmController>(this).status;
    const bool same = status == m_status;
    m_status = status;
    return same;
}

void FlowMeterAlarmPage::build(QVBoxLayout* column) {
    m_form = false;
    if (settingsStatusShown(this, column, m_status)) {
        return;
    }
    m_form = true;
    const auto& l = localizationsOf(this);
    const auto send = senderOf<FlowMeterAlarmController>(this);
    const QPointer<QWidget> context(this);

    // The mode decides which rows show; they are all built, so a choice keeps the list under the keyboard.
    // With the alarm off the mode's row stands alone in the middle.
    m_offSpace = new QWidget;
    // The expanding policy lets this space share the free height with the stretch at the bottom,
    // which brings the mode's row to the middle; refresh shows it only while the alarm is off.
    m_offSpace->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    column->addWidget(m_offSpace);
    m_mode = new SelectionControl(QStringLiteral("alarmModeList"),
                                  namesInCodeOrder(valuemaps::flow::alarmMode(), alarmModeDisplayNames(this)),
                                  [send, context](const QString& name) {
                                      send(AlarmModeSelected{context, name.toStdString()});
                                  });
    column->addWidget(settingsRow(l.mode(), m_mode));
    m_measurand = new SelectionControl(
        QStringLiteral("measurandList"),
        namesInCodeOrder(valuemaps::flow::alarmMeasurand(), alarmMeasurandDisplayNames(this)),
        [send, context](const QString& name) {
            send(AlarmMeasurandSelected{context, name.toStdString()});
        });
    m_measurandRow = settingsRow(l.parameter(), m_measurand);
    column->addWidget(m_measurandRow);
    m_divider = settingsDivider();
    column->addWidget(m_divider);

    // Each limit against the other as the state holds it when the check runs, shown or not.
    const auto edited = [send] { send(SetupEdited{}); };
    const QString pattern = QString::fromLatin1(kFlowAlarmLimitPattern);
    m_upper = new CheckedField(
        QStringLiteral("upperLimitField"), pattern, InputFilter::clear,
        [this](const QString& t) {
            // Taken from the state and not from the other field, so the check works even when that
            // row is hidden.
            const auto& lower = stateOf<FlowMeterAlarmController>(this).lowerLimitText->text;
            return flowAlarmLimitMessage(this, t, QString::fromStdString(lower), true);
        },
        edited);
    m_upperRow = settingsRow(QString(), m_upper);
    column->addWidget(m_upperRow);
    m_lower = new CheckedField(
        QStringLiteral("lowerLimitField"), pattern, InputFilter::clear,
        [this](const QString& t) {
            const auto& upper = stateOf<FlowMeterAlarmController>(this).upperLimitText->text;
            return flowAlarmLimitMessage(this, t, QString::fromStdString(upper), false);
        },
        edited);
    m_lowerRow = settingsRow(QString(), m_lower);
    column->addWidget(m_lowerRow);
    column->addStretch(1);
    m_save = settingsSaveButton(this, false, [this, send] {
        // isVisibleTo(this) tells whether the row is shown within the page, whatever the
        // visibility of the page itself. The result decides which limits are checked and goes
        // along in the save request.
        const bool upper = m_upperRow->isVisibleTo(this);
        const bool lower = m_lowerRow->isVisibleTo(this);
        // A hidden limit counts as passed. If the upper one fails, the lower one is not checked
        // and nothing is saved.
        const bool upperPasses = !upper || m_upper->check();
        if (upperPasses && (!lower || m_lower->check())) {
            send(SetupSaveRequested{upper, lower});
        }
    });
    column->addWidget(m_save);
}

void FlowMeterAlarmPage::refresh() {
    if (!m_form) {
        return;
    }
    const FlowMeterAlarmState& state = stateOf<FlowMeterAlarmController>(this);
    const auto& l = localizationsOf(this);
    const auto modes = alarmModeDisplayNames(this);
    const QString mode = QString::fromStdString(state.modeName);
    const bool off = mode == modes.at("Off");
    // "Below" shows only the lower limit, "Above" only the upper one, "Off" neither, and any other
    // mode shows both. The mode is compared as catalog text, since the state holds the shown name.
    const bool upper = !off && mode != modes.at("Below");
    const bool lower = !off && mode != modes.at("Above");
    m_mode->setValue(mode);
    m_offSpace->setVisible(off);
    // The mode list is the one control that stays visible in every mode, so it is the widget named
    // to hold the focus when a row disappears.
    QWidget* holder = m_mode->box();
    for (QWidget* row : {m_measurandRow, m_divider, static_cast<QWidget*>(m_save)}) {
        setVisibleKeepingFocus(row, !off, holder);
    }
    setVisibleKeepingFocus(m_upperRow, upper, holder);
    setVisibleKeepingFocus(m_lowerRow, lower, holder);
    m_measurand->setValue(QString::fromStdString(state.measurandName));
    // Both limits follow the state even when hidden, so a row that returns with a change of mode
    // already holds the current text.
    m_upper->follow(state.upperLimitText);
    m_lower->follow(state.lowerLimitText);
    // Only limits on show are checked, in line with the save button, which also skips hidden ones.
    if (upper) {
        m_upper->check();
    }
    if (lower) {
        m_lower->check();
    }
    setRowLabel(m_upperRow, withUnit(l.upperLimit(), state.unitText));
    setRowLabel(m_lowerRow, withUnit(l.lowerLimit(), state.unitText));
    showSaved(m_save, state.saved);
}

} // namespace hc
