#pragma once
// The tile of one channel on a live recording's card: the newest value (or why there is none), a line in
// the channel's chart colour and an activity icon; on the multi-channel thermometers also the channel's
// alarm limits, coloured by whether the newest value breaks them. A new sample updates it in place, so a
// press or hover on it survives the samples of a recording.
#include <QColor>
#include <QFrame>
#include <QString>
#include <optional>

#include "app/live/live_measurement_controller.h"

class QLabel;

namespace hc {

// The caption shown instead of a value for a point in error; empty for `ok`.
QString sampleErrorCaption(SampleError error, const QObject* context);

// Whether the newest point of the channel breaks an enabled limit: a limit text that is not a number is
// no limit, a value equal to the limit breaks nothing, and the point's error state is not looked at.
enum class LimitSide { upper, lower };
bool limitBroken(const ChannelModel& channel, bool measurementHasChannels, bool limitEnabled,
                 const std::string& limitText, LimitSide side);

inline const QColor kAlarmBrokenColour = QColor::fromRgba(0xFFFF0000);
inline const QColor kAlarmKeptColour = QColor(122, 201, 67);
inline const QColor kAlarmOffColour = QColor(127, 127, 127);

class ChannelValueTile : public QFrame {
    Q_OBJECT
public:
    // `controller` receives the close button's toggle; without one the button does nothing.
    ChannelValueTile(const ChannelModel& channel, const LiveMeasurementModel& measurement,
                     const LiveMeasurementState& state, int index, LiveMeasurementController* controller,
                     QWidget* parent = nullptr);

    // Shows the channel's newest point (and its limits) in place; the variant stays what it was built as.
    void showChannel(const ChannelModel& channel, const LiveMeasurementModel& measurement);

    bool isThermometerVariant() const { return m_thermometer; }
    // "<type> [<unit>]"
    QString label() const;
    // The value line ("21.5 °C", "- °C") or the caption box's text (an error caption, "Channel deactivated").
    QString valueText() const;
    bool showsCaptionBox() const { return m_captionBox; }
    QString activityAsset() const { return m_activityAsset; }
    // The colour the activity icon is drawn in; none when it keeps its own colours.
    std::optional<QColor> activityTint() const { return m_activityTint; }
    // The two alarm lines (thermometer variant only).
    QString upperAlarmText() const;
    QString lowerAlarmText() const;
    QColor upperAlarmColour() const { return m_upperColour; }
    QColor lowerAlarmColour() const { return m_lowerColour; }
    QWidget* closeButton() const { return m_close; }

private:
    bool m_thermometer = false;
    bool m_captionBox = false;
    QString m_label;
    QString m_valueText;
    QString m_activityAsset;
    std::optional<QColor> m_activityTint;
    QLabel* m_captionLabel = nullptr;
    QLabel* m_valueLabel = nullptr;
    QLabel* m_activityIcon = nullptr;
    QLabel* m_upperLine = nullptr;
    QLabel* m_lowerLine = nullptr;
    QColor m_upperColour;
    QColor m_lowerColour;
    QWidget* m_close = nullptr;
};

} // namespace hc
