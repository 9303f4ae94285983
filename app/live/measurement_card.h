#pragma once
// One live recording on the measuring page: the header (title, status lines, save and cloud buttons,
// expand and close), and while expanded the device row, the control row (start/stop or the vibration
// meter's note, reset, or export once finished, and the view menu), the chart and details cards and the
// value tiles. It reads everything from the controller state and acts only through controller events.
#include <QFrame>
#include <QString>
#include <optional>
#include <vector>

#include "app/live/live_measurement_controller.h"
#include "app/live/measured_values_table.h"
#include "app/live/measurement_export.h"

class QAbstractButton;
class QLabel;
class QLayout;
class QProgressBar;
class QTabWidget;
class QToolButton;

namespace hc {

class ChannelStatistics;
class ChannelValueTile;
class MeasurementChartTable;

// The header's title: the title and a blank, then " |  " and the customer's name when it has one.
QString measurementTitleText(const LiveMeasurementModel& measurement);

// Removes the recording from the list; one stored neither locally nor in the cloud is lost with it, so
// the user is asked first.
void removeMeasurementAsking(const QObject* context, LiveMeasurementController& controller,
                             const LiveMeasurementModel& measurement);
// The save and cloud buttons: a stored copy is deleted only after the user confirms.
void toggleLocalCopyAsking(const QObject* context, LiveMeasurementController& controller,
                           const LiveMeasurementModel& measurement);
void toggleCloudCopyAsking(const QObject* context, LiveMeasurementController& controller,
                           const LiveMeasurementModel& measurement);

class MeasurementCard : public QFrame {
    Q_OBJECT
public:
    // `position` is the recording's place in the state's list; `signedIn` enables the cloud button.
    MeasurementCard(const LiveMeasurementState& state, int position, LiveMeasurementController& controller,
                    bool signedIn, QWidget* parent = nullptr);

    // Brings the card up to the state when only the channels' data changed (new points, the chart's
    // pause): the chart, table, statistics and tiles update in place, so zoom, hidden legend entries,
    // scroll, a press and hover survive. False when the card must be built anew (its form changed).
    bool refresh(const LiveMeasurementState& state, int position, bool signedIn);

    // The card built in place of `old` when its recording's form changed (refresh gave false): what the
    // user chose inside `old` (the details tab, the table's sort and scroll) carries over, so closing a
    // tile or the end of the recording does not undo it.
    static MeasurementCard* replacing(const MeasurementCard& old, const LiveMeasurementState& state,
                                      int position, LiveMeasurementController& controller, bool signedIn,
                                      QWidget* parent);

    const std::string& uuid() const { return m_shape.uuid; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* statusLine() const { return m_status; }
    QLabel* exportStatusLine() const { return m_exportStatus; }
    // None when the edition has no cloud export.
    QToolButton* cloudButton() const { return m_cloud; }
    QToolButton* saveButton() const { return m_save; }
    // The header's expand/collapse and close buttons.
    QAbstractButton* expandButton() const { return m_expand; }
    QAbstractButton* closeButton() const { return m_close; }
    // None for a vibration meter, for a finished recording and while collapsed.
    QAbstractButton* startStopButton() const { return m_startStop; }
    QLabel* startStopNote() const { return m_startStopNote; }
    QAbstractButton* exportButton() const { return m_export; }
    // The spinner inside the export button while an export runs.
    QProgressBar* exportSpinner() const { return m_exportSpinner; }
    MeasurementChartTable* chartTable() const { return m_chartTable; }
    MeasuredValuesTable* valuesTable() const { return m_table; }
    // None while both views are hidden, the channels are being created or the card is collapsed.
    QWidget* viewsArea() const { return m_views; }
    const std::vector<ChannelValueTile*>& tiles() const { return m_tiles; }

private:
    QWidget* buildHeader(const LiveMeasurementModel& measurement, bool signedIn);
    QWidget* buildControlRow(const LiveMeasurementModel& measurement);
    QWidget* buildBody(const LiveMeasurementState& state, const LiveMeasurementModel& measurement);
    void buildTiles(const LiveMeasurementState& state, const LiveMeasurementModel& measurement);
    // Equal when the two differ at most in their channels' points.
    static bool sameShape(const LiveMeasurementModel& a, const LiveMeasurementModel& b);

    struct ViewChoice {
        int detailsTab = 0;
        MeasuredValuesTable::ViewChoice table;
    };
    std::optional<ViewChoice> viewChoice() const;
    void restoreViewChoice(const ViewChoice& choice);

    LiveMeasurementController& m_controller;
    int m_position;
    bool m_signedIn;
    // The recording the card was built or last refreshed from; its buttons act on it.
    LiveMeasurementModel m_shape;
    QLabel* m_title = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_exportStatus = nullptr;
    QToolButton* m_cloud = nullptr;
    QToolButton* m_save = nullptr;
    QAbstractButton* m_expand = nullptr;
    QAbstractButton* m_close = nullptr;
    QAbstractButton* m_startStop = nullptr;
    QLabel* m_startStopNote = nullptr;
    QAbstractButton* m_export = nullptr;
    QProgressBar* m_exportSpinner = nullptr;
    MeasurementChartTable* m_chartTable = nullptr;
    MeasuredValuesTable* m_table = nullptr;
    QTabWidget* m_detailsTabs = nullptr;
    QLayout* m_tilesLayout = nullptr;
    QWidget* m_views = nullptr;
    ChannelStatistics* m_statistics = nullptr;
    std::vector<ChannelValueTile*> m_tiles;
    // The channel position each tile shows.
    std::vector<std::size_t> m_tileChannels;
};

} // namespace hc
