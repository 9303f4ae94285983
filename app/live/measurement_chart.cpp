/*
 * Turns recorded channels into a line chart over time with zoom, pan, tooltips and a pause signal
 * for live recordings. Channel lists are converted step by step into drawable points, which are
 * kept between updates so that new samples cost only their own work; large backlogs are spread
 * over event-loop turns. Once the points are complete, the axes, bands and touches are derived
 * from them, and painting builds a scene from that state. Pointer events first update the touched
 * points and then go through one shared delay timer to the pause sink. A legend below the chart
 * hides and shows channels, and separate functions draw the same lines for reports without any
 * widget.
 */
#include "app/live/measurement_chart.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <tuple>

#include "app/base/company_config.h"
#include "app/base/scheduler.h"
#include "app/l10n/localization_scope.h"
#include "app/protocol/value_texts.h"
#include "app/records/export_texts.h"
#include "app/ui/channel_names.h"
#include "app/ui/follow_language.h"
#include "app/ui/theme.h"

namespace hc {

namespace {

// A pause is reported this long after the last touch, because each new touch on a point restarts
// the wait.
constexpr Millis kPauseDelay{100};
constexpr double kMaximumZoom = 100.0;
// Points made drawable per loop turn when a whole record arrives: a few milliseconds of work.
constexpr std::size_t kPointsPerTurn = 100'000;
// With six touched points the tooltip shows three values, "..." and the hint to the table, which
// again makes five items.
constexpr int kMaximumTooltipItems = 5;
const QColor kReportLabelColour(55, 55, 55);

// Returned by reference so that callers replace the handle in place. As all charts share the slot,
// a touch on one chart cancels a pause still pending from another.
std::unique_ptr<TimerHandle>& pauseTimer() {
    // One slot for the whole application, never destroyed: a chart may outlive any owner of it.
    static auto* slot = new std::unique_ptr<TimerHandle>();
    return *slot;
}

// Reports use a light theme whatever theme the application currently shows; a default company
// supplies the colours when none is configured.
AppTheme reportTheme() {
    return lightThemeFor(hasCompanyConfig() ? companyConfig().company : SupportedCompany::halden);
}

QString channelUnitSuffix(const ChannelModel& channel) {
    return QStringLiteral(" [") + QString::fromStdString(channel.unit) + QStringLiteral("]");
}

} // namespace

// Translates a touch into a pause request or its release. A press, tap, hover or drag asks for a
// pause after the delay, while the end of a drag and leaving the chart release it at once. A touch
// that hits no point changes nothing, not even a request still waiting.
void liveChartTouchCallback(ChartTouchKind kind, const std::vector<ChartTouchedPoint>& touched,
                            const ChartPauseSink& sink) {
    if (touched.empty()) {
        return;
    }
    // Cancelled before the kind is looked at: a request left running would otherwise fire after
    // the release and pause the view again.
    auto& timer = pauseTimer();
    if (timer) {
        timer->cancel();
        timer.reset();
    }
    if (kind == ChartTouchKind::dragEnd || kind == ChartTouchKind::exit) {
        if (sink) {
            sink(ChartPauseChanged{0, false});
        }
        return;
    }
    // When several lines are touched, the one earliest in the channel order supplies the point
    // number.
    const auto first = std::min_element(touched.begin(), touched.end(),
                                        [](const auto& a, const auto& b) { return a.series < b.series; });
    // The point's own number: its position in the line skips the points in error left out of it.
    const std::int64_t number = first->point.index;
    // The sink and the number are captured by value because the timer can fire after the caller's
    // arguments, and even the chart, are gone.
    timer = Scheduler::instance().singleShot(kPauseDelay, [sink, number] {
        if (sink) {
            sink(ChartPauseChanged{number, true});
        }
    });
}

// How many record points a refresh would still have to process. A different list, or one shorter
// than what was already seen, counts in full because refresh starts over for it; otherwise 1500
// points with 1200 seen give 300.
std::size_t ChartChannelPoints::pending(const ChannelModel& channel) const {
    const auto& points = channel.points();
    if (m_source != channel.data.get() || points.size() < m_seen) {
        return points.size();
    }
    return points.size() - m_seen;
}

// Processes at most `budget` further record points and appends the drawable ones. The result
// counts all processed points, including those left out of the line, so a caller can subtract it
// from a shared budget. A list of 250,000 points with a budget of 100,000 takes three calls:
// 100,000, 100,000 and 50,000.
std::size_t ChartChannelPoints::refresh(const ChannelModel& channel, std::size_t budget) {
    const auto& points = channel.points();
    if (m_source != channel.data.get() || points.size() < m_seen) {
        *this = ChartChannelPoints();
        m_source = channel.data.get();
    }
    // Compared by subtraction, since m_seen + budget could overflow for a very large budget.
    const std::size_t end = points.size() - m_seen > budget ? m_seen + budget : points.size();
    const std::size_t done = end - m_seen;
    for (std::size_t i = m_seen; i < end; ++i) {
        const RecordDataPoint& point = points[i];
        // A point in error counts as 0 for the value range though it is not drawn: 20, an error
        // and 25 give a range of 0 to 25 and a line of two points.
        double rangeValue = point.value;
        if (point.error != SampleError::ok) {
            rangeValue = 0.0;
        }
        if (std::isfinite(rangeValue)) {
            smallest = hasRangeValue ? std::min(smallest, rangeValue) : rangeValue;
            largest = hasRangeValue ? std::max(largest, rangeValue) : rangeValue;
            hasRangeValue = true;
        }
        // From here on the drawable index and the record index can differ, which is why positions
        // is kept.
        if (point.error != SampleError::ok || !std::isfinite(point.value)) {
            continue;
        }
        const DateTime& time = point.dateTime;
        // Converting a local time costs a time-zone lookup; within one hour the offset is the same.
        const std::int64_t hourKey =
            ((static_cast<std::int64_t>(time.year()) * 13 + time.month()) * 32 + time.day()) * 24 +
            time.hour();
        // The multipliers exceed the largest month, day and hour, so different calendar hours get
        // different keys. A UTC time stores -1, which matches no key, so its hour start is not
        // reused for a local time that reads the same.
        if (hourKey != m_hourKey || time.isUtc()) {
            m_hourKey = time.isUtc() ? -1 : hourKey;
            m_hourStart = time.microsecondsSinceEpoch() -
                          (static_cast<std::int64_t>(time.minute()) * 60 + time.second()) * 1'000'000 -
                          time.subSecondMicroseconds();
        }
        // Rebuilds the instant from the cached hour: 14:25:10.5 is the start of 14:00 plus
        // 1,510,500,000 microseconds.
        const std::int64_t micros =
            m_hourStart + (static_cast<std::int64_t>(time.minute()) * 60 + time.second()) * 1'000'000 +
            time.subSecondMicroseconds();
        // Present-day epoch microseconds are around 1.7e15, below 2^53, so a double holds them
        // exactly.
        xs.push_back(static_cast<double>(micros));
        ys.push_back(point.value);
        // Leads from a drawable point back to its record point; it must grow in step with xs and
        // ys.
        positions.push_back(static_cast<std::uint32_t>(i));
    }
    // Moves past skipped points too, so points in error are not examined again at the next
    // refresh.
    m_seen = end;
    return done;
}

// Builds one item per touched point, in channel order, with the date and time on a line above the
// first value. `series` is an index into chartChannels, so the list must be the one the touches
// were made from.
std::vector<ChartTooltipItem> chartTooltipItems(const std::vector<ChannelModel>& chartChannels,
                                                std::vector<ChartTouchedPoint> touched,
                                                const QObject* context) {
    std::vector<ChartTooltipItem> items;
    if (touched.empty()) {
        return items;
    }
    std::stable_sort(touched.begin(), touched.end(),
                     [](const auto& a, const auto& b) { return a.series < b.series; });
    // The first point of the first channel decides the time format for the whole tooltip.
    const bool highAccuracy = !chartChannels.empty() && !chartChannels.front().points().empty() &&
                              chartChannels.front().points().front().highAccuracyTime;
    const auto& l10n = localizationsOf(context);
    const bool cut = touched.size() > static_cast<std::size_t>(kMaximumTooltipItems);
    for (std::size_t k = 0; k < touched.size(); ++k) {
        if (cut && k == 3) {
            items.push_back({QStringLiteral("..."), true});
            items.push_back({l10n.seeTableForDetails(), true});
            break;
        }
        const ChartTouchedPoint& item = touched[k];
        // An index past the list is skipped instead of being read out of bounds.
        if (item.series >= chartChannels.size()) {
            continue;
        }
        const ChannelModel& channel = chartChannels[item.series];
        QString text;
        if (k == 0) {
            text = QString::fromStdString(formatExportDateTime(item.point.dateTime, highAccuracy)) +
                   QLatin1Char('\n');
        }
        text += channelTypeDisplayName(ChannelDescriptor{channel.channelType.type, {}}, context) +
                channelUnitSuffix(channel) + QStringLiteral(": ") +
                QString::fromStdString(formatChannelValue(item.point.value, channel.channelType.type));
        items.push_back({text, false});
    }
    return items;
}

MeasuredValuesChart::MeasuredValuesChart(bool reportForm, ChartPauseSink onPause, QWidget* parent)
    : QWidget(parent), m_reportForm(reportForm), m_onPause(std::move(onPause)) {
    setObjectName(QStringLiteral("MeasuredValuesChart"));
    // One pending slice at a time, however often the channels are set meanwhile.
    m_nextSlice = new QTimer(this);
    // A single shot with interval 0 fires on the next turn of the event loop, and starting it
    // again while it waits still leaves one slice pending.
    m_nextSlice->setSingleShot(true);
    m_nextSlice->setInterval(0);
    connect(m_nextSlice, &QTimer::timeout, this, [this] { catchUp(); });
    // Without tracking, Qt delivers mouse moves only while a button is held, and hovering would
    // show no tooltip.
    setMouseTracking(true);
    setMinimumHeight(120);
    if (!reportForm) {
        // The bands store theme colours, so a theme change has to derive them again. Texts are
        // made while painting, so a language change needs just a repaint. The report form follows
        // neither.
        followTheme(this, [this] { setChannels(m_wanted); });
        followLanguage(this, [this] { update(); });
    }
}

namespace {

// Looks up without taking anything out, so the points being drawn stay intact; null when the list
// has none yet.
const ChartChannelPoints* pointsOfList(const std::vector<ChartChannelPoints>& made, const ChannelModel& channel) {
    for (const ChartChannelPoints& points : made) {
        if (points.source() == channel.data.get()) {
            return &points;
        }
    }
    return nullptr;
}

// The drawable points made so far of each channel, found by its list (a channel hidden or shown moves
// the others), taken out of `made`.
std::vector<ChartChannelPoints> takeMatching(std::vector<ChartChannelPoints>& made,
                                             const std::vector<ChannelModel>& channels) {
    std::vector<ChartChannelPoints> matched(channels.size());
    for (std::size_t c = 0; c < channels.size(); ++c) {
        for (ChartChannelPoints& points : made) {
            // Fresh and emptied entries have no source and must not match a channel without data.
            if (points.source() != nullptr && points.source() == channels[c].data.get()) {
                matched[c] = std::move(points);
                // The emptied entry loses its source, so a second channel with the same list does
                // not match it and starts from nothing.
                points = ChartChannelPoints();
                break;
            }
        }
    }
    return matched;
}

} // namespace

// Chooses between drawing at once and preparing in slices. Four channels with 20,000 new points
// each (80,000) are drawn at once; with 30,000 each (120,000) they are sliced. A call during
// preparation just replaces the wanted channels and continues with them. The report form does not
// wait for later turns.
void MeasuredValuesChart::setChannels(std::vector<ChannelModel> channels) {
    m_wanted = std::move(channels);
    if (!m_catchingUp) {
        std::size_t pending = 0;
        for (const ChannelModel& channel : m_wanted) {
            const ChartChannelPoints* made = pointsOfList(m_points, channel);
            pending += made != nullptr ? made->pending(channel) : channel.points().size();
        }
        if (m_reportForm || pending <= kPointsPerTurn) {
            // New samples of a recording, a channel hidden or shown: drawn at once.
            m_points = takeMatching(m_points, m_wanted);
            for (std::size_t c = 0; c < m_wanted.size(); ++c) {
                m_points[c].refresh(m_wanted[c]);
            }
            m_channels = m_wanted;
            finishChannels();
            return;
        }
        // A whole record: prepared a slice per loop turn beside what is drawn, so the window keeps
        // answering, and drawn once complete.
        m_catchingUp = true;
        // Copies what is already made instead of moving it, because m_points still feeds the old
        // drawing until the new one is complete.
        m_staging.clear();
        for (const ChannelModel& channel : m_wanted) {
            const ChartChannelPoints* made = pointsOfList(m_points, channel);
            m_staging.push_back(made != nullptr ? *made : ChartChannelPoints());
        }
    }
    // The first slice runs within this call; the timer takes over if points remain.
    catchUp();
}

// Does one slice, with the budget shared by the channels in order. Three channels of 60,000 points
// take two turns: 60,000 and 40,000 first, then 20,000 and 60,000.
void MeasuredValuesChart::catchUp() {
    // A slice run directly from setChannels may have finished the work while the timer was still
    // waiting.
    if (!m_catchingUp) {
        return;
    }
    // The wanted channels can change between slices, so the prepared points are lined up with them
    // again by list before any index is used.
    m_staging = takeMatching(m_staging, m_wanted);
    std::size_t budget = kPointsPerTurn;
    for (std::size_t c = 0; c < m_wanted.size() && budget > 0; ++c) {
        budget -= m_staging[c].refresh(m_wanted[c], budget);
    }
    // Asked of the channels rather than of the budget, which can reach zero exactly as the last
    // point is done.
    bool complete = true;
    for (std::size_t c = 0; c < m_wanted.size(); ++c) {
        complete = complete && m_staging[c].pending(m_wanted[c]) == 0;
    }
    if (!complete) {
        m_nextSlice->start();
        return;
    }
    m_catchingUp = false;
    // Points and channels are replaced together: drawing and touch lookup pair them by index.
    m_points = std::move(m_staging);
    m_staging.clear();
    m_channels = m_wanted;
    finishChannels();
}

// Derives everything the scene needs from the new points: value axis, bands, time range, then the
// shown section and the touches. m_points and m_channels must already match index by index.
void MeasuredValuesChart::finishChannels() {
    // The axis keeps its last range while the chart has nothing to show.
    if (!m_channels.empty() && !m_channels.front().points().empty()) {
        bool any = false;
        double smallest = 0.0;
        double largest = 0.0;
        for (const ChartChannelPoints& points : m_points) {
            if (!points.hasRangeValue) {
                continue;
            }
            smallest = any ? std::min(smallest, points.smallest) : points.smallest;
            largest = any ? std::max(largest, points.largest) : points.largest;
            any = true;
        }
        if (any) {
            m_valueAxis = valueAxisForExtremes(smallest, largest);
        }
    }
    m_bands.clear();
    if (!m_reportForm) {
        const ColorScheme& scheme = currentTheme().scheme;
        const QColor odd = scheme.tertiary.isValid() ? scheme.tertiary : scheme.secondary;
        // Four bands of one interval each, alternating in colour: with a minimum of 0 and an
        // interval of 25 they are 0-25, 25-50, 50-75 and 75-100.
        for (int k = 0; k < 4; ++k) {
            m_bands.push_back({m_valueAxis.minimum + k * m_valueAxis.interval,
                               m_valueAxis.minimum + (k + 1) * m_valueAxis.interval,
                               k % 2 == 0 ? scheme.surface : odd});
        }
    }
    // Taken from the first channel alone, points in error included; it chooses the unit in the
    // axis title, while the drawn range below comes from the drawable points of all channels.
    m_spanMicroseconds = 0.0;
    if (!m_channels.empty() && !m_channels.front().points().empty()) {
        const auto& points = m_channels.front().points();
        m_spanMicroseconds = static_cast<double>(points.back().dateTime.microsecondsSinceEpoch() -
                                                 points.front().dateTime.microsecondsSinceEpoch());
    }
    bool any = false;
    for (const ChartChannelPoints& points : m_points) {
        if (points.xs.empty()) {
            continue;
        }
        // Reads just the first and last x of each line, which relies on the points of a channel
        // being in time order.
        m_axisMinimum = any ? std::min(m_axisMinimum, points.xs.front()) : points.xs.front();
        m_axisMaximum = any ? std::max(m_axisMaximum, points.xs.back()) : points.xs.back();
        any = true;
    }
    if (!any) {
        m_axisMinimum = m_axisMaximum = 0.0;
    }
    clampShown();
    // A pointer resting on the chart keeps touching what is under it as new data arrives, so that
    // leaving it still releases the pause.
    m_touches.clear();
    m_touched.clear();
    if (m_pointer) {
        // Refreshes the touches without going through the pause callback, so arriving data does
        // not request a pause by itself.
        findTouched(*m_pointer);
    }
    update();
}

QString MeasuredValuesChart::timeAxisTitle() const {
    if (m_reportForm) {
        return {};
    }
    return localizationsOf(this).duration() + QStringLiteral(" [") + timeAxisUnit(m_spanMicroseconds) +
           QStringLiteral("]");
}

// The scene without touches and tooltip, which lets findTouched, zoomAt and panBy use it to locate
// the plot before any touch is known.
ChartScene MeasuredValuesChart::baseScene(const QRectF&) const {
    ChartScene scene;
    const AppTheme theme = m_reportForm ? reportTheme() : currentTheme();
    scene.valueAxis = m_valueAxis;
    scene.bands = m_bands;
    for (std::size_t c = 0; c < m_channels.size(); ++c) {
        scene.lines.push_back({QColor::fromRgba(m_channels[c].colour), m_points[c].xs, m_points[c].ys});
    }
    scene.axisMinimum = m_axisMinimum;
    scene.axisMaximum = m_axisMaximum;
    // Zoom and pan are relative to the whole time range: over 100 s, a zoom of 4 and a pan of 0.5
    // show 50 s to 75 s. As a recording grows, the shown section therefore grows with it.
    const double whole = m_axisMaximum - m_axisMinimum;
    scene.shownMinimum = m_axisMinimum + m_panFraction * whole;
    scene.shownMaximum = scene.shownMinimum + whole / m_zoom;
    scene.timeAxisTitle = timeAxisTitle();
    scene.labelAxisMaximum = m_reportForm;
    scene.surface = theme.scheme.surface;
    scene.frame = theme.scheme.onPrimaryContainer;
    scene.labelColour = m_reportForm ? kReportLabelColour : theme.scheme.onSurface;
    scene.tooltipText = theme.scheme.onSurface;
    return scene;
}

ChartScene MeasuredValuesChart::scene() const {
    ChartScene scene = baseScene(QRectF(rect()));
    scene.touches = m_touches;
    scene.tooltip = chartTooltipItems(m_channels, m_touched, this);
    return scene;
}

void MeasuredValuesChart::render(QPainter& painter, const QRectF& bounds) const {
    drawChart(painter, bounds, scene());
}

// Zoom goes first because it limits the pan: at zoom 4 a quarter is shown, so the pan ends at
// 0.75; at zoom 1 it can only be 0.
void MeasuredValuesChart::clampShown() {
    m_zoom = std::clamp(m_zoom, 1.0, kMaximumZoom);
    m_panFraction = std::clamp(m_panFraction, 0.0, 1.0 - 1.0 / m_zoom);
}

// Example: at zoom 1 and pan 0, a factor of 2 in the middle of the plot gives `at` 0.5, zoom 2 and
// pan 0.25, so 0.25 to 0.75 is shown with 0.5 still in the middle.
void MeasuredValuesChart::zoomAt(double factor, double pixelX) {
    const QRectF plot = chartPlotArea(QRectF(rect()), baseScene(QRectF(rect())));
    const double anchor =
        plot.width() > 0 ? std::clamp((pixelX - plot.left()) / plot.width(), 0.0, 1.0) : 0.5;
    // The time under the pointer stays where it is.
    const double at = m_panFraction + anchor / m_zoom;
    // The zoom is limited before the pan is computed from it; otherwise, at the limit, the section
    // would shift without any zooming.
    m_zoom = std::clamp(m_zoom * factor, 1.0, kMaximumZoom);
    m_panFraction = at - anchor / m_zoom;
    clampShown();
    update();
}

void MeasuredValuesChart::panBy(double pixels) {
    const QRectF plot = chartPlotArea(QRectF(rect()), baseScene(QRectF(rect())));
    if (plot.width() <= 0) {
        return;
    }
    // Moving right shows earlier times. Dividing by the zoom turns plot widths into a share of the
    // record: 100 of 500 pixels at zoom 4 move it by 0.05.
    m_panFraction -= pixels / plot.width() / m_zoom;
    clampShown();
    update();
}

void MeasuredValuesChart::findTouched(QPointF position) {
    const QRectF bounds(rect());
    m_touches = touchedPoints(bounds, baseScene(bounds), position);
    m_touched.clear();
    for (const ChartTouch& touch : m_touches) {
        const auto& channel = m_channels[touch.line];
        // With record points 0 and 2 good and 1 in error, drawable point 1 leads to record point
        // 2.
        const std::uint32_t at = m_points[touch.line].positions[touch.point];
        m_touched.push_back({touch.line, channel.points()[at]});
    }
}

// Common path of the pointer events except leaving: find the points, remember the pointer, then
// report.
void MeasuredValuesChart::touch(ChartTouchKind kind, QPointF position) {
    findTouched(position);
    m_pointer = position;
    // Copied before the clearing below, since the callback ignores an empty list and the end of a
    // drag would not release the pause.
    const std::vector<ChartTouchedPoint> reported = m_touched;
    if (kind == ChartTouchKind::exit || kind == ChartTouchKind::dragEnd) {
        m_touches.clear();
        m_touched.clear();
        m_pointer.reset();
    }
    liveChartTouchCallback(kind, reported, m_onPause);
    update();
}

void MeasuredValuesChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    render(painter, QRectF(rect()));
}

void MeasuredValuesChart::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragFrom && (event->buttons() & Qt::LeftButton)) {
        // Pans first, so that the touch is looked up in the section now shown. The start then
        // moves to the current position, making each move count once.
        panBy(event->position().x() - m_dragFrom->x());
        m_dragFrom = event->position();
        m_dragging = true;
        touch(ChartTouchKind::drag, event->position());
        return;
    }
    touch(ChartTouchKind::hover, event->position());
}

void MeasuredValuesChart::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_dragFrom = event->position();
        // A move with the button held sets this; without one the release counts as a tap, which
        // asks for a pause instead of releasing it.
        m_dragging = false;
    }
    touch(ChartTouchKind::press, event->position());
}

void MeasuredValuesChart::mouseReleaseEvent(QMouseEvent* event) {
    const bool dragged = m_dragging;
    m_dragFrom.reset();
    m_dragging = false;
    touch(dragged ? ChartTouchKind::dragEnd : ChartTouchKind::tap, event->position());
}

void MeasuredValuesChart::leaveEvent(QEvent*) {
    // The last touched points go with the exit, so leaving close to a point releases the pause.
    std::vector<ChartTouchedPoint> reported = m_touched;
    m_touches.clear();
    m_touched.clear();
    m_pointer.reset();
    liveChartTouchCallback(ChartTouchKind::exit, reported, m_onPause);
    update();
}

void MeasuredValuesChart::wheelEvent(QWheelEvent* event) {
    // A trackpad's scroll pans; only a wheel zooms.
    if (!event->pixelDelta().isNull() || event->angleDelta().x() != 0) {
        // Without pixel values, one wheel step of 120 pans by 30 pixels.
        const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() / 4 : event->pixelDelta();
        panBy(delta.x());
    } else if (event->angleDelta().y() != 0) {
        // One step of 120 zooms by 1.2 and one of -120 by 1/1.2, so a step back undoes a step
        // forward within the zoom limits.
        zoomAt(std::pow(1.2, event->angleDelta().y() / 120.0), event->position().x());
    }
    // Accepting keeps the event from going on to a parent, such as a scroll area around the chart.
    event->accept();
}

// The chooser takes the channels shown, so the hidden ones are turned into their complement.
// `channels` is passed without a move because the lambda reads it too, and the order in which
// arguments are evaluated is not fixed.
ChartLegend::ChartLegend(std::vector<ChannelModel> channels, ToggleAction onToggle,
                         const std::vector<ChannelDescriptor>& hidden, QWidget* parent)
    : ChannelChooser(
          channels, std::move(onToggle),
          [&] {
              std::vector<ChannelDescriptor> shown;
              for (const auto& channel : channels) {
                  if (std::find(hidden.begin(), hidden.end(), channel.channelType) == hidden.end()) {
                      shown.push_back(channel.channelType);
                  }
              }
              return shown;
          }(),
          parent) {
    setObjectName(QStringLiteral("ChartLegend"));
}

// Holds the chart and, outside reports, the legend below it at a stretch of 4 to 1. The report
// form has a fixed size, ignores `channels` and uses reportChannels, or nothing when there are
// none.
MeasurementChartTable::MeasurementChartTable(std::vector<ChannelModel> channels, bool reportForm,
                                             std::optional<std::vector<ChannelModel>> reportChannels,
                                             ChartPauseSink onPause, QWidget* parent)
    : QWidget(parent), m_reportForm(reportForm) {
    setObjectName(QStringLiteral("MeasurementChartTable"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_chart = new MeasuredValuesChart(reportForm, std::move(onPause));
    if (reportForm) {
        m_chart->setFixedSize(700, 300);
        column->addWidget(m_chart, 0, Qt::AlignLeft | Qt::AlignTop);
        m_sourceChannels = reportChannels.value_or(std::vector<ChannelModel>{});
    } else {
        column->addWidget(m_chart, 4);
        m_sourceChannels = std::move(channels);
    }
    rebuild(true);
}

// The legend depends on type, unit and colour alone, so new samples update the chart and leave the
// legend widget in place. A report keeps the channels it was built with.
void MeasurementChartTable::setChannels(std::vector<ChannelModel> channels) {
    if (m_reportForm) {
        return;
    }
    const auto legendOf = [](const std::vector<ChannelModel>& list) {
        std::vector<std::tuple<ChannelDescriptor, std::string, ChartColour>> key;
        for (const auto& channel : list) {
            key.emplace_back(channel.channelType, channel.unit, channel.colour);
        }
        return key;
    };
    // Must be compared before the new list replaces the old one.
    const bool legendChanged = legendOf(channels) != legendOf(m_sourceChannels);
    m_sourceChannels = std::move(channels);
    rebuild(legendChanged);
}

// Hidden channels are remembered by descriptor, not by index, so the choice survives a new channel
// list. The legend is rebuilt as well because it receives its shown channels when constructed.
void MeasurementChartTable::toggleChannel(const ChannelDescriptor& channel) {
    const auto it = std::find(m_hidden.begin(), m_hidden.end(), channel);
    if (it == m_hidden.end()) {
        m_hidden.push_back(channel);
    } else {
        m_hidden.erase(it);
    }
    rebuild(true);
}

void MeasurementChartTable::rebuild(bool legendToo) {
    std::vector<ChannelModel> chartChannels;
    for (const auto& channel : m_sourceChannels) {
        if (std::find(m_hidden.begin(), m_hidden.end(), channel.channelType) == m_hidden.end()) {
            chartChannels.push_back(channel);
        }
    }
    m_chart->setChannels(std::move(chartChannels));
    if (m_reportForm || !legendToo) {
        return;
    }
    // The old legend may be running the tap that got here.
    if (m_legend) {
        // Deletion waits for the event loop; hiding takes the old legend out of view and out of
        // the layout's space until then.
        m_legend->hide();
        m_legend->deleteLater();
    }
    // Receives the hidden channels too, or they could not be switched on again.
    m_legend = new ChartLegend(
        m_sourceChannels, [this](const ChannelDescriptor& channel) { toggleChannel(channel); }, m_hidden);
    static_cast<QVBoxLayout*>(layout())->addWidget(m_legend, 1);
}

// Draws the complete record in one go, without widget state, zoom or touches. The ranges follow
// the same rules as in finishChannels, so points in error still pull the value range to 0.
void drawReportChartLines(QPainter& painter, const QRectF& bounds, const std::vector<ChannelModel>& channels) {
    std::vector<ChartChannelPoints> points(channels.size());
    bool anyValue = false;
    double smallest = 0.0;
    double largest = 0.0;
    for (std::size_t c = 0; c < channels.size(); ++c) {
        points[c].refresh(channels[c]);
        if (points[c].hasRangeValue) {
            smallest = anyValue ? std::min(smallest, points[c].smallest) : points[c].smallest;
            largest = anyValue ? std::max(largest, points[c].largest) : points[c].largest;
            anyValue = true;
        }
    }
    ChartScene scene;
    // A found value implies at least one channel, so front() is not reached on an empty list;
    // without values the scene keeps its default axis.
    if (anyValue && !channels.front().points().empty()) {
        scene.valueAxis = valueAxisForExtremes(smallest, largest);
    }
    bool anyPoint = false;
    for (std::size_t c = 0; c < channels.size(); ++c) {
        scene.lines.push_back({QColor::fromRgba(channels[c].colour), points[c].xs, points[c].ys});
        if (points[c].xs.empty()) {
            continue;
        }
        scene.axisMinimum = anyPoint ? std::min(scene.axisMinimum, points[c].xs.front()) : points[c].xs.front();
        scene.axisMaximum = anyPoint ? std::max(scene.axisMaximum, points[c].xs.back()) : points[c].xs.back();
        anyPoint = true;
    }
    scene.shownMinimum = scene.axisMinimum;
    scene.shownMaximum = scene.axisMaximum;
    scene.labelAxisMaximum = true;
    const AppTheme theme = reportTheme();
    scene.surface = theme.scheme.surface;
    scene.frame = theme.scheme.onPrimaryContainer;
    scene.labelColour = kReportLabelColour;
    scene.tooltipText = theme.scheme.onSurface;
    drawChart(painter, bounds, scene);
}

QImage renderReportChartImage(const std::vector<ChannelModel>& reportChannels, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so it is cleared before drawing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawReportChartLines(painter, QRectF(QPointF(0, 0), QSizeF(size)), reportChannels);
    // Ended explicitly so that no painter is active on the image when it is returned.
    painter.end();
    return image;
}

} // namespace hc
