#pragma once
// The flow meters' setup pages: pipe and liner, fluid and measuring method, the two temperature inputs
// and the alarm. Each is built once per shape (the load's status, the rows its values show) and set from its
// controller's state on every other change; the fields edit the state's editable texts in place, and a
// typed pipe length writes the geometry that follows from it.
#include <QString>
#include <QWidget>
#include <array>
#include <optional>
#include <variant>
#include <vector>

#include "app/device_settings/flow_meter_setup_controllers.h"
#include "app/device_settings/settings_page_parts.h"

class QObject;
class QPushButton;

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

// The pipe page: the pipe's material and lengths, and the liner's material with its thickness row while
// there is a liner. A typed length is written at once together with the one that follows from it.
class FlowMeterPipePage : public ShapedSettingsPage {
    Q_OBJECT
public:
    explicit FlowMeterPipePage(QWidget* parent = nullptr);

private:
    bool sameShape() override;
    void build(QVBoxLayout* column) override;
    void refresh() override;
    // Writes what was typed into the field, and shows at once the length that follows from it.
    void lengthEdited(PipeField which);
    ProcessStatus m_status = ProcessStatus::initial;
    bool m_form = false;
    SelectionControl* m_pipeMaterial = nullptr;
    SelectionControl* m_linerMaterial = nullptr;
    // By PipeField; the liner's thickness is shown while there is a liner.
    std::array<CheckedField*, 4> m_lengths{};
    std::array<QWidget*, 4> m_lengthRows{};
};

class FlowMeterFluidPage : public ShapedSettingsPage {
    Q_OBJECT
public:
    explicit FlowMeterFluidPage(QWidget* parent = nullptr);

private:
    bool sameShape() override;
    void build(QVBoxLayout* column) override;
    void refresh() override;
    ProcessStatus m_status = ProcessStatus::initial;
    bool m_form = false;
    SelectionControl* m_transducer = nullptr;
    SelectionControl* m_fluid = nullptr;
    SelectionControl* m_method = nullptr;
    CheckedField* m_damping = nullptr;
    CheckedField* m_threshold = nullptr;
    QWidget* m_thresholdRow = nullptr;
    QPushButton* m_save = nullptr;
};

// The manual compensation, and per input its thermocouple and offset, each input in rows of its own.
class FlowMeterTemperaturePage : public ShapedSettingsPage {
    Q_OBJECT
public:
    explicit FlowMeterTemperaturePage(QWidget* parent = nullptr);

private:
    bool sameShape() override;
    void build(QVBoxLayout* column) override;
    void refresh() override;
    ProcessStatus m_status = ProcessStatus::initial;
    bool m_form = false;
    CheckedField* m_compensation = nullptr;
    QWidget* m_compensationRow = nullptr;
    SelectionControl* m_ch1Type = nullptr;
    CheckedField* m_ch1Offset = nullptr;
    QWidget* m_ch1OffsetRow = nullptr;
    SelectionControl* m_ch2Type = nullptr;
    CheckedField* m_ch2Offset = nullptr;
    QWidget* m_ch2OffsetRow = nullptr;
    QPushButton* m_save = nullptr;
};

// The alarm's mode, and unless it is off its measurand and the limits the mode uses.
class FlowMeterAlarmPage : public ShapedSettingsPage {
    Q_OBJECT
public:
    explicit FlowMeterAlarmPage(QWidget* parent = nullptr);

private:
    bool sameShape() override;
    void build(QVBoxLayout* column) override;
    void refresh() override;
    ProcessStatus m_status = ProcessStatus::initial;
    bool m_form = false;
    QWidget* m_offSpace = nullptr;
    SelectionControl* m_mode = nullptr;
    SelectionControl* m_measurand = nullptr;
    QWidget* m_measurandRow = nullptr;
    QWidget* m_divider = nullptr;
    CheckedField* m_upper = nullptr;
    QWidget* m_upperRow = nullptr;
    CheckedField* m_lower = nullptr;
    QWidget* m_lowerRow = nullptr;
    QPushButton* m_save = nullptr;
};

} // namespace hc
