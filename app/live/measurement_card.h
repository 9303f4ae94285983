#pragma once
// One live recording on the measuring page: the header (title, status lines, save and cloud buttons,
// expand and close), and while expanded the device row, the control row (start/stop or the vibration
// meter's note, reset, or export once finished, and the view menu), the chart and details cards and the
// value tiles. It reads everything from the controller state and acts only through controller events.
#include <QFrame>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "app/live/live_measurement_controller.h"
#include "app/live/measured_values_table.h"
#include "app/live/measurement_export.h"

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QToolButton;

namespace hc {

class ChannelStatistics;
class ChannelValueTile;
class MeasurementChartTable;
class SvgIconButton;

// The header's title: the title and a blank, then " |  " and the customer's name when it has one.
QString measurementTitleText(const LiveMeasurementModel& measurement);

// Removes the recording from the list. Whatever of it no stored copy holds is lost with it (all of a
// recording stored nowhere, the points a running recording took since its save), so the user is asked
// first.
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

    // Sets the card from the state, its recording now at `position`: the widgets are built once and
    // shown, hidden and set from the recording, so the chart's zoom, pan and hidden legend entries, the
    // table's sort, scroll and current cell, the details tab, a press, hover and the focus survive every
    // change (a new sample, a save, an export, the end of the recording, a view or tile closed).
    void setState(const LiveMeasurementState& state, int position, bool signedIn);

    const std::string& uuid() const { return m_shape.uuid; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* statusLine() const { return m_status; }
    // None while no export ran.
    QLabel* exportStatusLine() const;
    // None when the edition has no cloud export, or while a save runs.
    QToolButton* cloudButton() const;
    QToolButton* saveButton() const;
    // The header's expand/collapse and close buttons.
    QAbstractButton* expandButton() const;
    QAbstractButton* closeButton() const { return m_close; }
    // None for a vibration meter, for a finished recording and while collapsed.
    QAbstractButton* startStopButton() const;
    QLabel* startStopNote() const;
    QAbstractButton* exportButton() const;
    // The spinner inside the export button while an export runs.
    QProgressBar* exportSpinner() const;
    // None while its view is hidden, the channels are being created or the card is collapsed.
    MeasurementChartTable* chartTable() const;
    MeasuredValuesTable* valuesTable() const;
    // None while both views are hidden, the channels are being created or the card is collapsed.
    QWidget* viewsArea() const;
    const std::vector<ChannelValueTile*>& tiles() const { return m_tiles; }

private:
    template <class W> W* shown(W* widget) const;
    void buildHeader();
    void buildControlRow();
    void buildBody();
    // Every catalog text of the card, also after a change of language.
    void retranslate();
    void applyHeader();
    void applyControls();
    void applyViews(const LiveMeasurementState& state);
    void applyTiles(const LiveMeasurementState& state);
    void rebuildViewMenu();

    LiveMeasurementController& m_controller;
    int m_position;
    bool m_signedIn;
    // The recording the card was last set from; its buttons act on it.
    LiveMeasurementModel m_shape;
    std::int64_t m_pausePoint = 0;
    bool m_chartPaused = false;
    QLabel* m_title = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_exportStatus = nullptr;
    QProgressBar* m_saveProgress = nullptr;
    QToolButton* m_cloud = nullptr;
    QToolButton* m_save = nullptr;
    QHBoxLayout* m_saveGroup = nullptr;
    QWidget* m_saveError = nullptr;
    QString m_saveErrorText;
    // What the save and cloud icons were last drawn for.
    int m_saveIconKey = -1;
    int m_cloudIconKey = -1;
    SvgIconButton* m_expand = nullptr;
    QAbstractButton* m_close = nullptr;
    QWidget* m_expanded = nullptr;
    QLabel* m_deviceName = nullptr;
    QWidget* m_controlRow = nullptr;
    QPushButton* m_startStop = nullptr;
    int m_startStopKey = -1;
    QLabel* m_startStopNote = nullptr;
    QPushButton* m_reset = nullptr;
    QWidget* m_divider = nullptr;
    QPushButton* m_export = nullptr;
    QWidget* m_exportingIcon = nullptr;
    QLabel* m_exportingText = nullptr;
    QProgressBar* m_exportSpinner = nullptr;
    QToolButton* m_viewMenu = nullptr;
    // The channel labels the view menu was built for.
    QStringList m_menuChannels;
    QProgressBar* m_loading = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_views = nullptr;
    QWidget* m_chartCard = nullptr;
    QLabel* m_chartTitle = nullptr;
    MeasurementChartTable* m_chartTable = nullptr;
    QWidget* m_detailsCard = nullptr;
    QLabel* m_detailsTitle = nullptr;
    QTabWidget* m_detailsTabs = nullptr;
    MeasuredValuesTable* m_table = nullptr;
    ChannelStatistics* m_statistics = nullptr;
    QScrollArea* m_tilesArea = nullptr;
    std::vector<ChannelValueTile*> m_tiles;
    // The channel position each tile shows.
    std::vector<std::size_t> m_tileChannels;
    // What the tiles were built for: the views shown or not, and the shown channels.
    std::optional<std::pair<bool, std::vector<std::size_t>>> m_tilesShape;
};

} // namespace hc
