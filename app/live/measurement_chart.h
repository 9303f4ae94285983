#pragma once
// The live chart of a measurement: `MeasuredValuesChart` (lines of the channels over time, touch marks,
// tooltips, horizontal zoom and the pause of the measured-values table), the `ChartLegend` that hides
// and shows channels, and `MeasurementChartTable`, which puts the two together; its report form draws
// the chart alone into an image for the PDF report.
#include <QImage>
#include <QPointer>
#include <QSize>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/live/channel_views.h"
#include "app/live/live_measurement_controller.h"
#include "app/records/channel_model.h"
#include "app/ui/chart_drawing.h"

class QTimer;

namespace hc {

// Where the chart's pause goes: the live-measurement controller in the application.
using ChartPauseSink = std::function<void(const ChartPauseChanged&)>;

// The kinds of pointer and touch events the chart reports.
enum class ChartTouchKind { hover, press, drag, tap, longPress, dragEnd, exit };

struct ChartTouchedPoint {
    std::size_t series = 0;
    RecordDataPoint point;
};

// The end of a drag or the pointer leaving releases the pause at once; any other event pauses at the
// first touched point's data-point number 100 ms later. One timer serves every chart of the application,
// and a new event replaces the pending one. An event without touched points does nothing.
void liveChartTouchCallback(ChartTouchKind kind, const std::vector<ChartTouchedPoint>& touched,
                            const ChartPauseSink& sink);

// The drawable form of one channel, brought up to date with only the points added since the last build.
struct ChartChannelPoints {
    std::vector<double> xs;
    std::vector<double> ys;
    // Each drawn point's position in the channel.
    std::vector<std::uint32_t> positions;
    // The values that span the value axis: ok finite values, and 0.0 for each point in error.
    double smallest = 0.0;
    double largest = 0.0;
    bool hasRangeValue = false;

    // Takes in at most `budget` of the points not seen yet (all by default); gives how many it took.
    std::size_t refresh(const ChannelModel& channel, std::size_t budget = SIZE_MAX);
    // The points of the channel not taken in yet (all of another list).
    std::size_t pending(const ChannelModel& channel) const;
    // The list the points were made from.
    const void* source() const { return m_source; }

private:
    const void* m_source = nullptr;
    std::size_t m_seen = 0;
    // The local-time conversion of the last hour seen, reused for the points within it.
    std::int64_t m_hourKey = -1;
    std::int64_t m_hourStart = 0;
};

// The tooltip of the touched points, sorted by series: the first item begins with the date and time of
// the first point; more than five points show three items, "..." and the pointer to the table.
std::vector<ChartTooltipItem> chartTooltipItems(const std::vector<ChannelModel>& chartChannels,
                                                std::vector<ChartTouchedPoint> touched,
                                                const QObject* context);

class MeasuredValuesChart : public QWidget {
    Q_OBJECT
public:
    MeasuredValuesChart(bool reportForm, ChartPauseSink onPause = {}, QWidget* parent = nullptr);

    // A build: the lines, value axis, bands and time axis of these channels. New points of the same
    // lists are drawn at once; a whole new record of many points is made drawable over several loop
    // turns while the chart goes on showing what it showed (`preparing()`).
    void setChannels(std::vector<ChannelModel> channels);
    bool preparing() const { return m_catchingUp; }

    const ChartValueAxis& valueAxis() const { return m_valueAxis; }
    const std::vector<ChartRangeBand>& bands() const { return m_bands; }
    QString timeAxisTitle() const;
    // The scene as drawn at the chart's size, touches and tooltip included.
    ChartScene scene() const;

    // Horizontal zoom from 1 to 100 around a pixel column; panning moves the shown part in microseconds.
    double zoom() const { return m_zoom; }
    void zoomAt(double factor, double pixelX);
    void panBy(double pixels);

    // What a pointer at the position touches, and the event the chart reports for it.
    void touch(ChartTouchKind kind, QPointF position);
    const std::vector<ChartTouchedPoint>& touched() const { return m_touched; }

    // Draws the chart into a painter, as on screen.
    void render(QPainter& painter, const QRectF& bounds) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    ChartScene baseScene(const QRectF& bounds) const;
    void catchUp();
    // The axes and bands of the drawn channels.
    void finishChannels();
    void clampShown();
    // The points under the position, without reporting them.
    void findTouched(QPointF position);

    bool m_reportForm;
    ChartPauseSink m_onPause;
    // The channels drawn, and the ones last set, which differ while a record is being prepared.
    std::vector<ChannelModel> m_channels;
    std::vector<ChannelModel> m_wanted;
    std::vector<ChartChannelPoints> m_points;
    std::vector<ChartChannelPoints> m_staging;
    bool m_catchingUp = false;
    QTimer* m_nextSlice = nullptr;
    ChartValueAxis m_valueAxis;
    std::vector<ChartRangeBand> m_bands;
    double m_axisMinimum = 0.0;
    double m_axisMaximum = 0.0;
    double m_spanMicroseconds = 0.0;
    double m_zoom = 1.0;
    // The shown part's start as a fraction of the whole axis.
    double m_panFraction = 0.0;
    std::vector<ChartTouch> m_touches;
    std::vector<ChartTouchedPoint> m_touched;
    // Where the pointer last touched the chart, until it left.
    std::optional<QPointF> m_pointer;
    std::optional<QPointF> m_dragFrom;
    bool m_dragging = false;
};

// The legend: a tile per channel with a selection dot (filled while shown), the channel's colour and its
// label; a tap hides or shows the channel.
class ChartLegend : public ChannelChooser {
    Q_OBJECT
public:
    ChartLegend(std::vector<ChannelModel> channels, ToggleAction onToggle,
                const std::vector<ChannelDescriptor>& hidden, QWidget* parent = nullptr);
};

class MeasurementChartTable : public QWidget {
    Q_OBJECT
public:
    // The screen form draws the channels with the legend below; the report form draws the report
    // channels alone in 700 x 300 with the light theme.
    MeasurementChartTable(std::vector<ChannelModel> channels, bool reportForm,
                          std::optional<std::vector<ChannelModel>> reportChannels = std::nullopt,
                          ChartPauseSink onPause = {}, QWidget* parent = nullptr);

    // A build with new channels (the hidden set stays).
    void setChannels(std::vector<ChannelModel> channels);
    void toggleChannel(const ChannelDescriptor& channel);

    MeasuredValuesChart* chart() const { return m_chart; }
    ChartLegend* legend() const { return m_legend; }
    const std::vector<ChannelDescriptor>& hiddenChannels() const { return m_hidden; }

private:
    void rebuild(bool legendToo);

    bool m_reportForm;
    std::vector<ChannelModel> m_sourceChannels;
    std::vector<ChannelDescriptor> m_hidden;
    MeasuredValuesChart* m_chart = nullptr;
    QPointer<ChartLegend> m_legend;
};

// The report form (light theme, no bands, the whole time axis) drawn without a widget, so that a worker
// thread may draw it.
void drawReportChartLines(QPainter& painter, const QRectF& bounds, const std::vector<ChannelModel>& channels);

// The report form drawn into an image of the given size.
QImage renderReportChartImage(const std::vector<ChannelModel>& reportChannels, QSize size = QSize(700, 300));

} // namespace hc
