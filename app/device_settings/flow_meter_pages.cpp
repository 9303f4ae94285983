#include "app/device_settings/flow_meter_pages.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <exception>
#include <map>
#include <memory>
#include <utility>

#include "app/base/enum_names.h"
#include "app/device_settings/alarm_offset_settings_controller.h"
#include "app/device_settings/device_settings_dialog.h"
#include "app/device_settings/settings_page_parts.h"
#include "app/device_settings/settings_service.h"
#include "app/drivers/value_maps.h"
#include "app/l10n/localization_scope.h"
#include "app/ui/app_scope.h"
#include "app/ui/follow_language.h"

namespace hc {
namespace {

constexpr double kMinimumInnerDiameter = 10;
constexpr double kMinimumOuterDiameter = 20;
constexpr double kMaximumOuterDiameter = 9999;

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

template <class Controller> void initFlowPage(QWidget* page, const std::function<void()>& rebuild) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    QObject::connect(&provided<Controller>(page), &StateControllerBase::stateChanged, page, rebuild);
    followLanguage(page, rebuild);
}

QString withUnit(const QString& label, const std::string& unit) {
    return label + QStringLiteral(" [") + QString::fromStdString(unit) + QStringLiteral("]");
}

// The display names in the order of the instrument's codes.
template <class Key, class Value>
QStringList namesInCodeOrder(const valuemaps::CodeMap<Value>& codes, const std::map<Key, QString>& names) {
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

std::optional<QString> completeNumber(const QObject* context, const QString& text) {
    if (isIncompleteNumber(text)) {
        return localizationsOf(context).pleaseEnterValue();
    }
    return std::nullopt;
}

// Checks the forms in order, stopping at the first that fails; true when all passed.
bool allPass(
    const std::vector<std::pair<RebuiltField, std::function<std::optional<QString>(const QString&)>>>&
        forms) {
    for (const auto& [form, check] : forms) {
        if (!form.show(check(form.field->text()))) {
            return false;
        }
    }
    return true;
}

} // namespace

PipeGeometryCheck checkPipeGeometry(const QObject* context, const FlowMeterPipeState& state, PipeField field,
                                    const QString& text) {
    const auto& l = localizationsOf(context);
    const auto value =
        text == QStringLiteral(".") || text == QStringLiteral(",") ? std::nullopt : numberIn(text);
    if (!value) {
        return {l.pleaseEnterValue(), {}};
    }
    const double v = *value;
    const PipeGeometryCheck invalid{l.enterValidValue(), {}};
    const bool noLiner =
        QString::fromStdString(state.linerMaterialName) == linerDisplayNames(context).at("No liner");
    const auto inner = setLength(state.innerDiameterText);
    const auto outer = setLength(state.outerDiameterText);
    const auto wall = setLength(state.wallThicknessText);
    const auto liner = setLength(state.linerThicknessText);
    const auto linerPart = [&](double thickness) { return noLiner ? 0.0 : 2 * thickness; };

    switch (field) {
    case PipeField::outerDiameter:
        if (!outerInRange(v)) {
            return invalid;
        }
        if (wall && liner) {
            const double followingInner = v - linerPart(*liner) - 2 * *wall;
            if (followingInner < kMinimumInnerDiameter) {
                return invalid;
            }
            return {std::nullopt, {InnerDiameterSet{followingInner}, OuterDiameterSet{v}}};
        }
        return {std::nullopt, {OuterDiameterSet{v}}};
    case PipeField::innerDiameter:
        if (v < kMinimumInnerDiameter) {
            return invalid;
        }
        if (wall && liner) {
            const double followingOuter = v + linerPart(*liner) + 2 * *wall;
            if (!outerInRange(followingOuter)) {
                return invalid;
            }
            return {std::nullopt, {InnerDiameterSet{v}, OuterDiameterSet{followingOuter}}};
        }
        return {std::nullopt, {InnerDiameterSet{v}}};
    case PipeField::wallThickness:
        if (inner && outer && liner) {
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

std::optional<QString> flowAlarmLimitMessage(const QObject* context, const QString& text,
                                             const QString& other, bool upper) {
    const auto& l = localizationsOf(context);
    if (isIncompleteNumber(text)) {
        return l.pleaseEnterValue();
    }
    const auto value = numberIn(text);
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

FlowMeterPipePage::FlowMeterPipePage(QWidget* parent) : QWidget(parent) {
    initFlowPage<FlowMeterPipeController>(this, [this] { rebuild(); });
}

void FlowMeterPipePage::rebuild() {
    FocusedField focused;
    auto* column = freshContent(this, m_content, focused);
    const FlowMeterPipeState state = provided<FlowMeterPipeController>(this).state();
    if (settingsStatusShown(this, column, state.status)) {
        return;
    }
    const auto& l = localizationsOf(this);
    const auto send = senderOf<FlowMeterPipeController>(this);
    const QPointer<QWidget> context(this);

    column->addWidget(settingsRow(
        l.pipeMaterialText(),
        selectionControl(this, QStringLiteral("pipeMaterialList"),
                         namesInCodeOrder(valuemaps::flow::pipeMaterial(), pipeMaterialDisplayNames(this)),
                         QString::fromStdString(state.pipeMaterialName),
                         [send, context](const QString& name) {
                             send(PipeMaterialSelected{context, name.toStdString()});
                         })));
    column->addWidget(settingsDivider());

    // The fields of the page, so that a value written for one field shows in it at once.
    struct Shown {
        QPointer<QLineEdit> field;
        EditableTextModel text;
    };
    auto shown = std::make_shared<std::vector<Shown>>();
    const auto lengthRow = [&](PipeField which, const QString& name, const QString& label,
                               const EditableTextModel& text, const char* pattern) {
        auto check = [this, state, which, shown, send, text](const QString& typed) -> std::optional<QString> {
            const auto result = checkPipeGeometry(this, state, which, typed);
            std::vector<std::string> before;
            for (const auto& other : *shown) {
                before.push_back(other.text->text);
            }
            for (const auto& event : result.events) {
                std::visit([&send](const auto& e) { send(e); }, event);
            }
            for (std::size_t i = 0; i < shown->size(); ++i) {
                const Shown& other = (*shown)[i];
                if (other.text != text && other.field && other.text->text != before[i]) {
                    other.field->setText(QString::fromStdString(other.text->text));
                }
            }
            // A thickness writes the outer diameter after the thickness itself; show it now.
            for (const auto& event : result.events) {
                std::optional<double> followingOuter;
                if (const auto* wall = std::get_if<WallThicknessSet>(&event)) {
                    followingOuter = wall->outerDiameter;
                } else if (const auto* liner = std::get_if<LinerThicknessSet>(&event)) {
                    followingOuter = liner->outerDiameter;
                }
                for (const Shown& other : *shown) {
                    if (followingOuter && other.text == state.outerDiameterText && other.field) {
                        other.field->setText(lengthShown(*followingOuter));
                    }
                }
            }
            return result.message;
        };
        const auto made = checkedField(name, text, QString::fromLatin1(pattern), InputFilter::clear,
                                       std::move(check), [] {});
        shown->push_back({made.field, text});
        column->addWidget(settingsRow(withUnit(label, state.unit), made.widget));
    };

    lengthRow(PipeField::wallThickness, QStringLiteral("wallThicknessField"), l.wallThicknessOfPipe(),
              state.wallThicknessText, kPipeThicknessPattern);
    lengthRow(PipeField::innerDiameter, QStringLiteral("innerDiameterField"), l.innerDiameter(),
              state.innerDiameterText, kPipeDiameterPattern);
    lengthRow(PipeField::outerDiameter, QStringLiteral("outerDiameterField"), l.outerDiameter(),
              state.outerDiameterText, kPipeDiameterPattern);
    column->addWidget(settingsDivider());

    column->addWidget(settingsRow(
        l.linerMaterialText(),
        selectionControl(this, QStringLiteral("linerMaterialList"),
                         namesInCodeOrder(valuemaps::flow::linerMaterial(), linerDisplayNames(this)),
                         QString::fromStdString(state.linerMaterialName),
                         [send, context](const QString& name) {
                             send(LinerMaterialSelected{context, name.toStdString()});
                         })));
    if (QString::fromStdString(state.linerMaterialName) != linerDisplayNames(this).at("No liner")) {
        lengthRow(PipeField::linerThickness, QStringLiteral("linerThicknessField"), l.wallThicknessOfLiner(),
                  state.linerThicknessText, kPipeThicknessPattern);
    }
    column->addStretch(1);
    restoreFocus(m_content, focused);
}

// ---- Fluid ----

FlowMeterFluidPage::FlowMeterFluidPage(QWidget* parent) : QWidget(parent) {
    initFlowPage<FlowMeterFluidController>(this, [this] { rebuild(); });
}

void FlowMeterFluidPage::rebuild() {
    FocusedField focused;
    auto* column = freshContent(this, m_content, focused);
    const FlowMeterFluidState state = provided<FlowMeterFluidController>(this).state();
    if (settingsStatusShown(this, column, state.status)) {
        return;
    }
    const auto& l = localizationsOf(this);
    const auto send = senderOf<FlowMeterFluidController>(this);
    const QPointer<QWidget> context(this);

    column->addWidget(settingsRow(
        l.sensor(),
        selectionControl(this, QStringLiteral("transducerList"), textList({"S", "M", "L", "SR", "MR"}),
                         QString::fromStdString(state.transducerType),
                         [send](const QString& type) { send(TransducerTypeSelected{type.toStdString()}); })));
    column->addWidget(settingsRow(
        l.medium(),
        selectionControl(this, QStringLiteral("fluidList"),
                         namesInCodeOrder(valuemaps::flow::fluidType(), fluidDisplayNames(this)),
                         QString::fromStdString(state.fluidName), [send, context](const QString& name) {
                             send(FluidSelected{context, name.toStdString()});
                         })));
    column->addWidget(settingsRow(
        l.measurementMethodText(),
        selectionControl(this, QStringLiteral("methodList"), textList({"Z", "V", "N", "W"}),
                         QString::fromStdString(state.measurementMethod), [send](const QString& method) {
                             send(MeasurementMethodSelected{method.toStdString()});
                         })));
    column->addWidget(settingsDivider());

    const QObject* self = this;
    const auto check = [self](const QString& t) { return requiredValueMessage(self, t); };
    const auto edited = [send] { send(SetupEdited{}); };
    const auto damping =
        checkedField(QStringLiteral("dampingField"), state.dampingText, QString::fromLatin1(kDampingPattern),
                     InputFilter::clear, check, edited);
    damping.show(check(damping.field->text()));
    column->addWidget(settingsRow(withUnit(l.dampingTimeText(), "s"), damping.widget));
    const auto threshold =
        checkedField(QStringLiteral("thresholdField"), state.thresholdText,
                     QString::fromLatin1(kVelocityThresholdPattern), InputFilter::clear, check, edited);
    threshold.show(check(threshold.field->text()));
    column->addWidget(settingsRow(withUnit(l.lowerThreshold(), state.velocityUnit), threshold.widget));
    column->addStretch(1);
    column->addWidget(settingsSaveButton(this, state.saved, [send, damping, threshold, check] {
        if (allPass({{damping, check}, {threshold, check}})) {
            send(SetupSaveRequested{});
        }
    }));
    restoreFocus(m_content, focused);
}

// ---- Temperature inputs ----

FlowMeterTemperaturePage::FlowMeterTemperaturePage(QWidget* parent) : QWidget(parent) {
    initFlowPage<FlowMeterTemperatureController>(this, [this] { rebuild(); });
}

void FlowMeterTemperaturePage::rebuild() {
    FocusedField focused;
    auto* column = freshContent(this, m_content, focused);
    const FlowMeterTemperatureState state = provided<FlowMeterTemperatureController>(this).state();
    if (settingsStatusShown(this, column, state.status)) {
        return;
    }
    const auto& l = localizationsOf(this);
    const auto send = senderOf<FlowMeterTemperatureController>(this);
    const QObject* self = this;
    const auto check = [self](const QString& t) { return completeNumber(self, t); };
    const auto edited = [send] { send(SetupEdited{}); };
    const QString pattern = QString::fromLatin1(kFlowTemperaturePattern);
    const auto temperatureField = [&](const QString& name, const EditableTextModel& text) {
        const auto made = checkedField(name, text, pattern, InputFilter::clear, check, edited);
        made.show(check(made.field->text()));
        return made;
    };
    QStringList couples;
    for (const auto couple : enumValues<ThermometerCouple>()) {
        couples.push_back(QString::fromStdString(name(couple)));
    }
    const auto coupleOf = [](const QString& shown) {
        for (const auto couple : enumValues<ThermometerCouple>()) {
            if (QString::fromStdString(name(couple)) == shown) {
                return couple;
            }
        }
        return ThermometerCouple::K;
    };

    const auto compensation =
        temperatureField(QStringLiteral("compensationField"), state.manualCompensationText);
    column->addWidget(
        settingsRow(withUnit(l.manualCompensation(), state.temperatureUnit), compensation.widget));
    column->addWidget(settingsDivider());
    column->addWidget(settingsRow(l.ch1Type(), selectionControl(this, QStringLiteral("ch1TypeList"), couples,
                                                                QString::fromStdString(name(state.ch1Type)),
                                                                [send, coupleOf](const QString& t) {
                                                                    send(
                                                                        Ch1ThermocoupleSelected{coupleOf(t)});
                                                                })));
    const auto ch1 = temperatureField(QStringLiteral("ch1OffsetField"), state.ch1OffsetText);
    column->addWidget(settingsRow(withUnit(l.ch1Offset(), state.temperatureUnit), ch1.widget));
    column->addWidget(settingsDivider());
    column->addWidget(settingsRow(l.ch2Type(), selectionControl(this, QStringLiteral("ch2TypeList"), couples,
                                                                QString::fromStdString(name(state.ch2Type)),
                                                                [send, coupleOf](const QString& t) {
                                                                    send(
                                                                        Ch2ThermocoupleSelected{coupleOf(t)});
                                                                })));
    const auto ch2 = temperatureField(QStringLiteral("ch2OffsetField"), state.ch2OffsetText);
    column->addWidget(settingsRow(withUnit(l.ch2Offset(), state.temperatureUnit), ch2.widget));
    column->addStretch(1);
    column->addWidget(settingsSaveButton(this, state.saved, [send, ch1, ch2, compensation, check] {
        if (allPass({{ch1, check}, {ch2, check}, {compensation, check}})) {
            send(SetupSaveRequested{});
        }
    }));
    restoreFocus(m_content, focused);
}

// ---- Alarm ----

FlowMeterAlarmPage::FlowMeterAlarmPage(QWidget* parent) : QWidget(parent) {
    initFlowPage<FlowMeterAlarmController>(this, [this] { rebuild(); });
}

void FlowMeterAlarmPage::rebuild() {
    FocusedField focused;
    auto* column = freshContent(this, m_content, focused);
    const FlowMeterAlarmState state = provided<FlowMeterAlarmController>(this).state();
    if (settingsStatusShown(this, column, state.status)) {
        return;
    }
    const auto& l = localizationsOf(this);
    const auto send = senderOf<FlowMeterAlarmController>(this);
    const QPointer<QWidget> context(this);
    const auto modes = alarmModeDisplayNames(this);
    const QString mode = QString::fromStdString(state.modeName);

    auto* modeRow =
        settingsRow(l.mode(), selectionControl(this, QStringLiteral("alarmModeList"),
                                               namesInCodeOrder(valuemaps::flow::alarmMode(), modes), mode,
                                               [send, context](const QString& name) {
                                                   send(AlarmModeSelected{context, name.toStdString()});
                                               }));
    if (mode == modes.at("Off")) {
        column->addStretch(1);
        column->addWidget(modeRow);
        column->addStretch(1);
        return;
    }
    column->addWidget(modeRow);
    column->addWidget(
        settingsRow(l.parameter(),
                    selectionControl(
                        this, QStringLiteral("measurandList"),
                        namesInCodeOrder(valuemaps::flow::alarmMeasurand(), alarmMeasurandDisplayNames(this)),
                        QString::fromStdString(state.measurandName), [send, context](const QString& name) {
                            send(AlarmMeasurandSelected{context, name.toStdString()});
                        })));
    column->addWidget(settingsDivider());

    const QObject* self = this;
    const EditableTextModel upperText = state.upperLimitText;
    const EditableTextModel lowerText = state.lowerLimitText;
    const auto upperCheck = [self, lowerText](const QString& t) {
        return flowAlarmLimitMessage(self, t, QString::fromStdString(lowerText->text), true);
    };
    const auto lowerCheck = [self, upperText](const QString& t) {
        return flowAlarmLimitMessage(self, t, QString::fromStdString(upperText->text), false);
    };
    const auto edited = [send] { send(SetupEdited{}); };
    const QString pattern = QString::fromLatin1(kFlowAlarmLimitPattern);
    const bool below = mode == modes.at("Below");
    const bool above = mode == modes.at("Above");
    std::vector<std::pair<RebuiltField, std::function<std::optional<QString>(const QString&)>>> forms;
    if (!below) {
        const auto upper = checkedField(QStringLiteral("upperLimitField"), upperText, pattern,
                                        InputFilter::clear, upperCheck, edited);
        upper.show(upperCheck(upper.field->text()));
        column->addWidget(settingsRow(withUnit(l.upperLimit(), state.unitText), upper.widget));
        forms.emplace_back(upper, upperCheck);
    }
    if (!above) {
        const auto lower = checkedField(QStringLiteral("lowerLimitField"), lowerText, pattern,
                                        InputFilter::clear, lowerCheck, edited);
        lower.show(lowerCheck(lower.field->text()));
        column->addWidget(settingsRow(withUnit(l.lowerLimit(), state.unitText), lower.widget));
        forms.emplace_back(lower, lowerCheck);
    }
    column->addStretch(1);
    column->addWidget(settingsSaveButton(this, state.saved, [send, forms, above, below] {
        if (allPass(forms)) {
            send(SetupSaveRequested{!below, !above});
        }
    }));
    restoreFocus(m_content, focused);
}

} // namespace hc
