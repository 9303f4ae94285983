#pragma once
// One live recording on the measuring page: the header (title, status lines, save and cloud buttons,
// expand and close), and while expanded the device row, the control row (start/stop or the vibration
// meter's note, reset, or export once finished, and the view menu), the chart and details cards and the
// value tiles. It reads everything from the controller state and acts only through controller events.
#include <QFrame>
#include <QString>
#include <vector>

#include "app/live/live_measurement_controller.h"

class QAbstractButton;
class QLabel;
class QToolButton;

namespace hc {

class ChannelValueTile;

// A channel the chart, the table and export show: all but a multi-channel thermometer's channel whose
// temperature channel is switched off.
bool channelEnabled(const ChannelModel& channel);
std::vector<ChannelModel> enabledChannels(const std::vector<ChannelModel>& channels);
// Export needs a point in the first channel and at least one enabled channel.
bool exportHasData(const LiveMeasurementModel& measurement);
// The header's title: the title and a blank, then " |  " and the customer's name when it has one.
QString measurementTitleText(const LiveMeasurementModel& measurement);

class MeasurementCard : public QFrame {
    Q_OBJECT
public:
    // `position` is the recording's place in the state's list; `signedIn` enables the cloud button.
    MeasurementCard(const LiveMeasurementState& state, int position, LiveMeasurementController& controller,
                    bool signedIn, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    QLabel* statusLine() const { return m_status; }
    QLabel* exportStatusLine() const { return m_exportStatus; }
    // None when the edition has no cloud export.
    QToolButton* cloudButton() const { return m_cloud; }
    QToolButton* saveButton() const { return m_save; }
    // None for a vibration meter, for a finished recording and while collapsed.
    QAbstractButton* startStopButton() const { return m_startStop; }
    QLabel* startStopNote() const { return m_startStopNote; }
    QAbstractButton* exportButton() const { return m_export; }
    // None while both views are hidden, the channels are being created or the card is collapsed.
    QWidget* viewsArea() const { return m_views; }
    const std::vector<ChannelValueTile*>& tiles() const { return m_tiles; }

private:
    QWidget* buildHeader(const LiveMeasurementModel& measurement, bool signedIn);
    QWidget* buildControlRow(const LiveMeasurementModel& measurement);
    QWidget* buildBody(const LiveMeasurementState& state, const LiveMeasurementModel& measurement);

    LiveMeasurementController& m_controller;
    int m_position;
    QLabel* m_title = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_exportStatus = nullptr;
    QToolButton* m_cloud = nullptr;
    QToolButton* m_save = nullptr;
    QAbstractButton* m_startStop = nullptr;
    QLabel* m_startStopNote = nullptr;
    QAbstractButton* m_export = nullptr;
    QWidget* m_views = nullptr;
    std::vector<ChannelValueTile*> m_tiles;
};

} // namespace hc
