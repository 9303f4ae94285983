#pragma once
// The channel views of the measurement and record screens: the chooser of the channels a chart shows,
// and the figures of a measurement (points, duration, start and end).
#include <QLabel>
#include <QScrollArea>
#include <QString>
#include <functional>
#include <vector>

#include "app/records/channel_model.h"

namespace hc {

// The tile label: the channel number when the descriptor's name is a whole number of at least 1, else
// the quantity's name; then " [", the unit and "]".
QString channelChooserLabel(const ChannelModel& channel, const QObject* context);

// A wrap of channel tiles (selection dot, colour mark, label) that scrolls vertically with a scroll bar
// that is always shown, 5 thick. Tapping a tile runs the toggle action with the channel's descriptor.
class ChannelChooser : public QScrollArea {
    Q_OBJECT
public:
    using ToggleAction = std::function<void(const ChannelDescriptor&)>;
    ChannelChooser(std::vector<ChannelModel> channels, ToggleAction onToggle,
                   std::vector<ChannelDescriptor> shownChannels, QWidget* parent = nullptr);

    // The tiles in channel order.
    std::vector<QWidget*> tiles() const;
};

// The six figures of the first channel; "0" and "-" when there is no channel or no point.
struct ChannelFigures {
    QString numberOfPoints = QStringLiteral("0");
    QString duration = QStringLiteral("-");
    QString startDate = QStringLiteral("-");
    QString endDate = QStringLiteral("-");
    QString startTime = QStringLiteral("-");
    QString endTime = QStringLiteral("-");

    bool operator==(const ChannelFigures&) const = default;
};

ChannelFigures channelFigures(const std::vector<ChannelModel>& channels);

// One row of four columns: labels, values, labels, values.
class ChannelStatistics : public QWidget {
    Q_OBJECT
public:
    explicit ChannelStatistics(const std::vector<ChannelModel>& channels, QWidget* parent = nullptr);

    // The figures of these channels, in place.
    void setChannels(const std::vector<ChannelModel>& channels);
    const ChannelFigures& figures() const { return m_figures; }

private:
    ChannelFigures m_figures;
    QLabel* m_values[2][3] = {};
};

} // namespace hc
