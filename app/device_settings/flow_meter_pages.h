#pragma once
// The flow meters' setup pages: pipe and liner, fluid and measuring method, the two temperature inputs
// and the alarm. Each is a view of its controller's state, rebuilt on every change of it; the fields
// edit the state's editable texts in place, and the pipe fields' checks write the geometry that follows.
#include <QString>
#include <QWidget>
#include <optional>
#include <variant>
#include <vector>

#include "app/device_settings/flow_meter_setup_controllers.h"

class QObject;

namespace hc {

// Input patterns; an edit a field's pattern does not match as a whole leaves the field empty.
inline constexpr const char* kPipeDiameterPattern = "^\\d{0,4}([.,]\\d{0,1})?$";
inline constexpr const char* kPipeThicknessPattern = "^\\d{0,3}([.,]\\d{0,1})?$";
inline constexpr const char* kVelocityThresholdPattern = "^-?\\d{0,1}([.,]\\d{0,3})?$";
inline constexpr const char* kDampingPattern = "^([0-5]?[0-9]|60)$";
inline constexpr const char* kFlowTemperaturePattern = "^-?\\d{0,2}([.,]\\d{0,1})?$";
inline constexpr const char* kFlowAlarmLimitPattern = "^-?\\d{0,5}([.,]\\d{0,3})?$";

enum class PipeField { innerDiameter, outerDiameter, wallThickness, linerThickness };

using PipeGeometryEvent =
    std::variant<InnerDiameterSet, OuterDiameterSet, WallThicknessSet, LinerThicknessSet>;

struct PipeGeometryCheck {
    std::optional<QString> message;
    // What to write, in order; none when the check failed or too few lengths are set.
    std::vector<PipeGeometryEvent> events;
};

// The check of a pipe field's text against the other lengths of the state (all in mm): outer diameters
// lie in 20 .. 9999, inner ones are at least 10. A diameter that passes is written together with the
// other diameter that follows from it; a thickness with the outer diameter that follows.
PipeGeometryCheck checkPipeGeometry(const QObject* context, const FlowMeterPipeState& state, PipeField field,
                                    const QString& text);

// What a limit field of the alarm page shows under it, against the other limit's text; none when valid.
std::optional<QString> flowAlarmLimitMessage(const QObject* context, const QString& text,
                                             const QString& other, bool upper);

class FlowMeterPipePage : public QWidget {
    Q_OBJECT
public:
    explicit FlowMeterPipePage(QWidget* parent = nullptr);

private:
    void rebuild();
    QWidget* m_content = nullptr;
};

class FlowMeterFluidPage : public QWidget {
    Q_OBJECT
public:
    explicit FlowMeterFluidPage(QWidget* parent = nullptr);

private:
    void rebuild();
    QWidget* m_content = nullptr;
};

class FlowMeterTemperaturePage : public QWidget {
    Q_OBJECT
public:
    explicit FlowMeterTemperaturePage(QWidget* parent = nullptr);

private:
    void rebuild();
    QWidget* m_content = nullptr;
};

class FlowMeterAlarmPage : public QWidget {
    Q_OBJECT
public:
    explicit FlowMeterAlarmPage(QWidget* parent = nullptr);

private:
    void rebuild();
    QWidget* m_content = nullptr;
};

} // namespace hc
