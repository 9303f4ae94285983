/*
 * Turns a ChartScene into painted pixels and finds the points near a pointer, keeping no state
 * between calls. chartPlotArea and chartPointPosition hold the one mapping from time and value to
 * pixels that drawing and hit testing share, so a mark lands on the point that touchedPoints
 * reported. reducedLine thins each line before it is stroked or filled as bars, and unitMicros
 * gives tick steps and labels the same time unit. drawChart paints back to front, from the surface
 * to the tooltip, so a step moved earlier can be covered by a later one.
 */
#include "app/ui/chart_drawing.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "app/protocol/value_texts.h"

namespace hc {

namespace {

constexpr double kMicrosPerMillisecond = 1e3;
constexpr double kMicrosPerSecond = 1e6;
constexpr double kMicrosPerMinute = 6e7;
constexpr double kMicrosPerHour = 3.6e9;
constexpr double kMicrosPerDay = 8.64e10;
constexpr double kTitleHeight = 18.0;
constexpr double kTopMargin = 10.0;
constexpr double kRightMargin = 12.0;
constexpr double kTickLength = 5.0;
constexpr double kLabelDistance = 4.0;
constexpr double kTooltipMaxWidth = 250.0;
constexpr double kTooltipPaddingX = 16.0;
constexpr double kTooltipPaddingY = 8.0;
constexpr int kLabelPixelSize = 11;
// Points per stroked run; neighbouring runs share an end point, so each advances by 31 points.
constexpr std::size_t kPolylineRun = 32;
// Used by the pen, the dense bars and the join test. The bars start one pixel left of their column
// and the clip in drawChart is one pixel wider than the plot; both are half of this width and have
// to change with it.
constexpr double kLineWidth = 2.0;
// Above this many vertices per pixel column a line is drawn as column bars.
constexpr double kDenseVerticesPerColumn = 2.0;

// Seconds last up to five minutes: a span of 240 s counts in seconds, one of 300 s in minutes.
// timeAxisTicks and computeTimeAxisLabel both pass the span of the whole axis, not of the zoomed
// part, so steps and labels keep one unit while zooming.
double unitMicros(double spanMicroseconds) {
    if (spanMicroseconds < kMicrosPerSecond) {
        return kMicrosPerMillisecond;
    }
    if (spanMicroseconds < 300 * kMicrosPerSecond) {
        return kMicrosPerSecond;
    }
    if (spanMicroseconds < kMicrosPerHour) {
        return kMicrosPerMinute;
    }
    if (spanMicroseconds < kMicrosPerDay) {
        return kMicrosPerHour;
    }
    return kMicrosPerDay;
}

// 1, 2 or 5 times a power of ten, at least `rough`.
double niceStep(double rough) {
    // The logarithm needs `rough` above zero. For 0.3 the power is 0.1; 0.1 and 0.2 fall short, so
    // 0.5 is returned.
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (factor * power >= rough) {
            return factor * power;
        }
    }
    // Reached when rounding in log10 or pow leaves even ten times the power just below `rough`.
    return 10.0 * power;
}

// A size in pixels rather than points keeps the labels in proportion to the margins, which are in
// the painter's units too, whatever the device's resolution.
QFont labelFont(const QPainter& painter) {
    QFont font = painter.font();
    font.setPixelSize(kLabelPixelSize);
    return font;
}

// A line with several points in most pixel columns: each column's span from its lowest to its highest
// point is filled as a bar of the line's width, and the columns are joined by one segment each, which
// looks the same as the stroked polyline and avoids joining thousands of short zigzag segments.
void drawDenseLine(QPainter& painter, const std::vector<QPointF>& points, const QColor& colour) {
    const QBrush brush(colour);
    std::vector<QLineF> joins;
    joins.reserve(points.size() / 2);
    std::size_t k = 0;
    std::optional<QPointF> previous;
    while (k < points.size()) {
        // The points arrive in time order from reducedLine, so those of one column are neighbours
        // in the list and a single pass groups them.
        const double column = std::floor(points[k].x());
        double low = points[k].y();
        double high = low;
        std::size_t m = k + 1;
        for (; m < points.size() && std::floor(points[m].x()) == column; ++m) {
            low = std::min(low, points[m].y());
            high = std::max(high, points[m].y());
        }
        // Bars of neighbouring columns that meet need no join.
        if (previous && (previous->y() < low - kLineWidth || previous->y() > high + kLineWidth)) {
            // Drawn with the pen drawChart has set for this line. With a column from 20 to 40, a
            // previous point at 10 gets a join because it lies more than 2 above the bar's low
            // end; one at 19 does not.
            joins.emplace_back(*previous, points[k]);
        }
        // Whole pixels: a solid fill of whole pixels skips the antialiasing rasterizer.
        const int top = static_cast<int>(std::floor(low - kLineWidth / 2));
        const int bottom = static_cast<int>(std::ceil(high + kLineWidth / 2));
        // Column 50 with values from 20.5 to 30.2 fills x 49 and 50 and y 19 to 31. A column with
        // a single value still gets a bar at least two pixels high.
        painter.fillRect(QRect(static_cast<int>(column) - 1, top, static_cast<int>(kLineWidth), bottom - top),
                         brush);
        // The column's last point in time, not its extreme, is where the line leaves for the next
        // column.
        previous = points[m - 1];
        k = m;
    }
    painter.drawLines(joins.data(), static_cast<int>(joins.size()));
}

} // namespace

// For 0 to 10 the pad is 1, the padded range -1 to 11 and the interval 3; moving the ends out to
// multiples of 3 gives an axis from -3 to 12. The ends are multiples of the interval, so a grid
// line falls on zero whenever zero is in range.
ChartValueAxis valueAxisForExtremes(double smallest, double largest) {
    if (smallest == largest) {
        smallest -= 1.0;
        largest += 1.0;
    }
    const double pad = 0.1 * (largest - smallest);
    double minimum = smallest - pad;
    double maximum = largest + pad;
    const double interval = (maximum - minimum) / 4.0;
    const double low = std::floor(minimum / interval);
    const double high = std::ceil(maximum / interval);
    // Catches NaN, infinite or reversed extremes, and values so large that adding 1 does not
    // change them and the interval stays 0. The negated comparison is deliberate: it is also true
    // for NaN.
    if (!(interval > 0.0) || !std::isfinite(low) || !std::isfinite(high)) {
        return {0.0, 1.0, 0.25};
    }
    minimum = low * interval;
    maximum = high * interval;
    return {minimum, maximum, interval};
}

QString timeAxisUnit(double spanMicroseconds) {
    const double unit = unitMicros(spanMicroseconds);
    // unitMicros returns these very constants, so comparing doubles for equality is exact here.
    if (unit == kMicrosPerMillisecond) {
        return QStringLiteral("ms");
    }
    if (unit == kMicrosPerSecond) {
        return QStringLiteral("s");
    }
    if (unit == kMicrosPerMinute) {
        return QStringLiteral("min");
    }
    return unit == kMicrosPerHour ? QStringLiteral("h") : QStringLiteral("d");
}

QString computeTimeAxisLabel(double position, double axisMinimum, double axisMaximum) {
    if (position != std::floor(position)) {
        return {};
    }
    const double since = position - axisMinimum;
    const double unit = unitMicros(axisMaximum - axisMinimum);
    if (unit == kMicrosPerMillisecond) {
        // Cut off, not rounded: 1999 microseconds after the axis minimum read as 1.
        return QString::number(static_cast<long long>(std::trunc(since / unit)));
    }
    if (unit == kMicrosPerSecond || unit == kMicrosPerMinute) {
        return QString::fromStdString(formatFixed(since / unit, 0));
    }
    // Hours and days keep one decimal because steps can be fractions of them: 90 minutes into a
    // six-hour axis is 1.5.
    return QString::fromStdString(formatFixed(since / unit, 1));
}

// The time-axis title takes its extra height from the plot. Bounds of 400 by 300 leave a plot 308
// wide and 252 high, or 242 high with a title.
QRectF chartPlotArea(const QRectF& bounds, const ChartScene& scene) {
    const double bottom = kTimeAxisHeight + (scene.timeAxisTitle.isEmpty() ? 0.0 : kTitleHeight);
    return bounds.adjusted(kValueAxisWidth, kTopMargin, -kRightMargin, -bottom);
}

// Linear in both directions, with y turned over because pixels count downwards. Nothing is
// clamped: a value outside the axis maps outside the plot, and callers clip or limit it
// themselves. An empty span would divide by zero, so it maps to the middle of the plot.
QPointF chartPointPosition(const QRectF& plot, const ChartScene& scene, double x, double y) {
    const double timeSpan = scene.shownMaximum - scene.shownMinimum;
    const double px =
        timeSpan > 0 ? plot.left() + (x - scene.shownMinimum) / timeSpan * plot.width() : plot.center().x();
    const ChartValueAxis& axis = scene.valueAxis;
    const double valueSpan = axis.maximum - axis.minimum;
    const double py =
        valueSpan > 0 ? plot.bottom() - (y - axis.minimum) / valueSpan * plot.height() : plot.center().y();
    return {px, py};
}

std::vector<QPointF> reducedLine(const QRectF& plot, const ChartScene& scene, const ChartLine& line) {
    std::vector<QPointF> out;
    // Spans of different length are cut to the shorter one; `ys` keeps its length but is read only
    // below `count`.
    const std::size_t count = std::min(line.xs.size(), line.ys.size());
    if (count == 0) {
        return out;
    }
    const auto xs = line.xs.first(count);
    const auto ys = line.ys;
    // Both searches need ascending times. The points from `first` up to but not including `end`
    // are the ones shown, with both limits included.
    const auto first =
        static_cast<std::size_t>(std::lower_bound(xs.begin(), xs.end(), scene.shownMinimum) - xs.begin());
    const auto end =
        static_cast<std::size_t>(std::upper_bound(xs.begin(), xs.end(), scene.shownMaximum) - xs.begin());
    const auto at = [&](std::size_t i) { return chartPointPosition(plot, scene, xs[i], ys[i]); };
    // Where the segment from a to b crosses the time x, in pixels.
    const auto crossing = [&](std::size_t a, std::size_t b, double x) {
        const double t = xs[b] == xs[a] ? 0.0 : (x - xs[a]) / (xs[b] - xs[a]);
        return chartPointPosition(plot, scene, x, ys[a] + (ys[b] - ys[a]) * t);
    };
    // A line that ends before the shown part, or starts after it, shows nothing there.
    if (first >= count || end == 0) {
        return out;
    }
    // When the shown part lies between two points, `first` equals `end` and the loop below adds
    // nothing. Times 0 and 100 with 40 to 60 shown give just the crossings at 40 and 60, which
    // still draw the segment.
    if (first > 0) {
        out.push_back(crossing(first - 1, first, scene.shownMinimum));
    }
    // Room for up to four points in each pixel column.
    out.reserve(static_cast<std::size_t>(plot.width()) * 4 + 4);
    const double timeSpan = scene.shownMaximum - scene.shownMinimum;
    const double scale = timeSpan > 0 ? plot.width() / timeSpan : 0.0;
    const double columns = std::max(plot.width(), 1.0);
    std::size_t i = first;
    while (i < end) {
        // Times at the right edge, where rounding can also overshoot, are gathered in one last
        // column with no upper end. With an empty time span the scale is 0, so the next column
        // starts at infinity and all points fall into column 0.
        const double column = std::min(std::floor((xs[i] - scene.shownMinimum) * scale), columns);
        // The first time of the next column; the inner loop then costs one comparison per point.
        const double nextColumn = column >= columns ? std::numeric_limits<double>::infinity()
                                                    : scene.shownMinimum + (column + 1) / scale;
        double low = ys[i];
        double high = ys[i];
        std::size_t lowAt = i;
        std::size_t highAt = i;
        // Starting behind `i` makes every round advance, even if rounding puts the next column's
        // start at or before this point.
        std::size_t j = i + 1;
        for (; j < end; ++j) {
            if (xs[j] >= nextColumn) {
                break;
            }
            const double y = ys[j];
            if (y < low) {
                low = y;
                lowAt = j;
            } else if (y > high) {
                high = y;
                highAt = j;
            }
        }
        const std::size_t last = j - 1;
        out.push_back(at(i));
        if (last != i) {
            // The extremes are added in time order so the polyline does not run backwards. Values
            // 5, 9, 1, 4 in one column keep all four points; 1, 2, 3 keep only 1 and 3, as the
            // extremes are already the first and last point.
            const std::size_t a = std::min(lowAt, highAt);
            const std::size_t b = std::max(lowAt, highAt);
            for (const std::size_t k : {a, b}) {
                if (k != i && k != last) {
                    out.push_back(at(k));
                }
            }
            out.push_back(at(last));
        }
        i = j;
    }
    if (end < count) {
        out.push_back(crossing(end - 1, end, scene.shownMaximum));
    }
    return out;
}

std::vector<double> timeAxisTicks(const ChartScene& scene, double plotWidth) {
    std::vector<double> ticks;
    const double shown = scene.shownMaximum - scene.shownMinimum;
    if (!(shown > 0) || plotWidth <= 0) {
        return ticks;
    }
    // A ten-minute axis shown whole on 600 pixels wants 6 steps of 1.67 minutes, which niceStep
    // raises to 2, giving ticks at 0, 2, 4, 6, 8 and 10 minutes.
    const double unit = unitMicros(scene.axisMaximum - scene.axisMinimum);
    const double wanted = std::max(2.0, std::floor(plotWidth / 100.0));
    // Steps are whole microseconds and at least one, since computeTimeAxisLabel leaves fractional
    // positions blank and a step of 0 would not advance.
    const double step = std::max(1.0, std::round(niceStep(shown / wanted / unit) * unit));
    // Counting steps from the axis minimum, not from the shown part, keeps ticks on the same times
    // while the view moves. Multiplying by `k` also avoids the error that repeated adding would
    // build up.
    double k = std::ceil((scene.shownMinimum - scene.axisMinimum) / step);
    for (double x = scene.axisMinimum + k * step; x <= scene.shownMaximum;
         x = scene.axisMinimum + (++k) * step) {
        ticks.push_back(x);
    }
    // The axis end gets its own tick unless the last one is within 0.4 steps, where the labels
    // would crowd. With steps of 2 minutes an axis of 11 minutes gains a tick after 10, one of
    // 10.5 does not.
    if (scene.labelAxisMaximum && scene.shownMaximum == scene.axisMaximum &&
        (ticks.empty() || ticks.back() < scene.axisMaximum - step * 0.4)) {
        ticks.push_back(scene.axisMaximum);
    }
    return ticks;
}

void drawChart(QPainter& painter, const QRectF& bounds, const ChartScene& scene) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(bounds, scene.surface);
    const QRectF plot = chartPlotArea(bounds, scene);
    const ChartValueAxis& axis = scene.valueAxis;
    const auto valueY = [&](double v) { return chartPointPosition(plot, scene, scene.shownMinimum, v).y(); };

    for (const ChartRangeBand& band : scene.bands) {
        // Bands reach beyond the value axis when their limits do, and no clip is set yet, so their
        // edges are limited here.
        const double top = std::max(plot.top(), valueY(band.upper));
        const double bottom = std::min(plot.bottom(), valueY(band.lower));
        painter.fillRect(QRectF(plot.left(), top, plot.width(), bottom - top), band.colour);
    }

    QPen gridPen(scene.frame, 0.5);
    painter.setPen(gridPen);
    std::vector<double> values;
    if (axis.interval > 0) {
        for (int k = 0;; ++k) {
            const double v = axis.minimum + k * axis.interval;
            // The small tolerance keeps the top grid line when rounding puts it just above the
            // maximum; the count ends the loop if the interval is tiny against the range.
            if (v > axis.maximum + axis.interval * 1e-9 || k > 1000) {
                break;
            }
            values.push_back(v);
        }
    }
    for (const double v : values) {
        painter.drawLine(QPointF(plot.left(), valueY(v)), QPointF(plot.right(), valueY(v)));
    }
    const std::vector<double> ticks = timeAxisTicks(scene, plot.width());
    for (const double x : ticks) {
        const double px = chartPointPosition(plot, scene, x, axis.minimum).x();
        painter.drawLine(QPointF(px, plot.top()), QPointF(px, plot.bottom()));
    }

    painter.save();
    // One pixel of slack keeps the full line width for a line running along the plot's edge. The
    // inner save and restore confine the clip to the lines, as labels and tooltip lie outside it.
    painter.setClipRect(plot.adjusted(-1, -1, 1, 1));
    for (const ChartLine& line : scene.lines) {
        const std::vector<QPointF> points = reducedLine(plot, scene, line);
        QPen pen(line.colour, kLineWidth);
        // Round joins and caps would flatten an arc at every vertex.
        pen.setJoinStyle(Qt::BevelJoin);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        // A single point has no segment, so neither branch of stroking below would show it.
        if (points.size() == 1) {
            painter.drawPoint(points.front());
        }
        if (static_cast<double>(points.size()) > kDenseVerticesPerColumn * plot.width()) {
            drawDenseLine(painter, points, line.colour);
            continue;
        }
        // Stroked as one path, a long zigzag makes the rasterizer sort thousands of crossing edges on
        // every scan line; short runs sharing their end points look the same and draw many times faster.
        for (std::size_t start = 0; start + 1 < points.size(); start += kPolylineRun - 1) {
            // 40 points are drawn as points 0 to 31 and then 31 to 39.
            const std::size_t run = std::min(kPolylineRun, points.size() - start);
            painter.drawPolyline(points.data() + start, static_cast<int>(run));
        }
    }
    painter.restore();

    painter.setPen(QPen(scene.frame, 0.7));
    // Without this, a brush the caller left set would fill the frame and hide the lines.
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot);

    painter.setFont(labelFont(painter));
    // Measured from the painter's font after it is set, so the sizes match the text drawn below,
    // tooltip included.
    const QFontMetricsF metrics(painter.font());
    const double labelWidth = kValueAxisWidth - kTickLength - kLabelDistance;
    for (const double v : values) {
        const double y = valueY(v);
        painter.setPen(QPen(scene.frame, 1.0));
        painter.drawLine(QPointF(plot.left() - kTickLength, y), QPointF(plot.left(), y));
        painter.setPen(scene.labelColour);
        const QString text = metrics.elidedText(QString::number(v, 'f', 1), Qt::ElideRight, labelWidth);
        painter.drawText(QRectF(bounds.left(), y - metrics.height() / 2, labelWidth, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, text);
    }
    painter.setPen(scene.labelColour);
    for (const double x : ticks) {
        // The grid lines at these two ends are drawn above, only their labels are left out.
        if (x == scene.axisMinimum || (x == scene.axisMaximum && !scene.labelAxisMaximum)) {
            continue;
        }
        const double px = chartPointPosition(plot, scene, x, axis.minimum).x();
        const QString text = computeTimeAxisLabel(x, scene.axisMinimum, scene.axisMaximum);
        // Centred on its tick, but kept inside the chart (the report labels the axis maximum).
        const double half = metrics.horizontalAdvance(text) / 2 + 1;
        const double centre = std::clamp(px, bounds.left() + half, bounds.right() - half);
        painter.drawText(QRectF(centre - 50, plot.bottom() + kLabelDistance, 100, metrics.height()),
                         Qt::AlignHCenter | Qt::AlignTop, text);
    }
    if (!scene.timeAxisTitle.isEmpty()) {
        painter.drawText(QRectF(plot.left(), plot.bottom() + kTimeAxisHeight, plot.width(), kTitleHeight),
                         Qt::AlignCenter, scene.timeAxisTitle);
    }

    double tooltipX = plot.center().x();
    double tooltipY = plot.bottom();
    for (const ChartTouch& touch : scene.touches) {
        // Touches are plain indexes, so one that no longer fits the scene's lines is skipped.
        if (touch.line >= scene.lines.size()) {
            continue;
        }
        const ChartLine& line = scene.lines[touch.line];
        if (touch.point >= line.xs.size()) {
            continue;
        }
        const QPointF at = chartPointPosition(plot, scene, line.xs[touch.point], line.ys[touch.point]);
        QPen dashed(scene.frame, 1.0);
        dashed.setDashPattern({2.0, 4.0});
        painter.setPen(dashed);
        painter.drawLine(QPointF(at.x(), plot.bottom()), at);
        painter.setPen(QPen(scene.surface, 1.5));
        painter.setBrush(line.colour);
        painter.drawEllipse(at, 4.0, 4.0);
        painter.setBrush(Qt::NoBrush);
        // The tooltip is centred on the first touch, while its height follows the topmost mark, so
        // that it does not cover the others.
        if (&touch == &scene.touches.front()) {
            tooltipX = at.x();
        }
        tooltipY = std::min(tooltipY, at.y());
    }

    if (!scene.tooltip.empty()) {
        const double textWidth = kTooltipMaxWidth - 2 * kTooltipPaddingX;
        double width = 0;
        double height = 0;
        std::vector<QRectF> itemRects;
        for (const ChartTooltipItem& item : scene.tooltip) {
            // The height of 10000 only leaves room for wrapping; the rectangle returned is that of
            // the wrapped text, at most 218 wide where words can be broken.
            const QRectF r =
                metrics.boundingRect(QRectF(0, 0, textWidth, 10000), Qt::TextWordWrap, item.text);
            itemRects.push_back(r);
            width = std::max(width, r.width());
            height += r.height();
        }
        const QSizeF box(width + 2 * kTooltipPaddingX, height + 2 * kTooltipPaddingY);
        double left = std::clamp(tooltipX - box.width() / 2, bounds.left(), bounds.right() - box.width());
        double top = tooltipY - box.height() - 8;
        // With no room above the mark the box goes below it, moved up if it would pass the bottom.
        // A mark at 30 and a box 50 high give -28 above, so the top becomes 38.
        if (top < bounds.top()) {
            top = std::min(tooltipY + 8, bounds.bottom() - box.height());
        }
        const QRectF rect(QPointF(left, top), box);
        painter.setPen(QPen(scene.frame, 0.7));
        painter.setBrush(scene.surface);
        painter.drawRoundedRect(rect, 4, 4);
        painter.setPen(scene.tooltipText);
        double y = rect.top() + kTooltipPaddingY;
        for (std::size_t k = 0; k < scene.tooltip.size(); ++k) {
            const ChartTooltipItem& item = scene.tooltip[k];
            // Each item gets the width of the widest one, so it wraps no earlier than when
            // measured and centred items line up.
            const QRectF itemRect(rect.left() + kTooltipPaddingX, y, width, itemRects[k].height());
            painter.drawText(itemRect, Qt::TextWordWrap | (item.centred ? Qt::AlignHCenter : Qt::AlignLeft),
                             item.text);
            y += itemRects[k].height();
        }
    }
    painter.restore();
}

// Only the horizontal distance counts, so the pointer may be at any height in the bounds, even
// over the axis labels. The pointer's x is turned back into a time, and a binary search finds the
// points beside it without walking the line.
std::vector<ChartTouch> touchedPoints(const QRectF& bounds, const ChartScene& scene, QPointF pointer,
                                      double radius) {
    std::vector<ChartTouch> touches;
    const QRectF plot = chartPlotArea(bounds, scene);
    const double timeSpan = scene.shownMaximum - scene.shownMinimum;
    if (!bounds.contains(pointer)) {
        return touches;
    }
    for (std::size_t l = 0; l < scene.lines.size(); ++l) {
        const ChartLine& line = scene.lines[l];
        const std::size_t count = std::min(line.xs.size(), line.ys.size());
        if (count == 0) {
            continue;
        }
        const auto xs = line.xs.first(count);
        const double x = timeSpan > 0
                             ? scene.shownMinimum + (pointer.x() - plot.left()) / plot.width() * timeSpan
                             : scene.shownMinimum;
        const auto position =
            static_cast<std::size_t>(std::lower_bound(xs.begin(), xs.end(), x) - xs.begin());
        std::size_t best = count;
        double bestDistance = std::numeric_limits<double>::infinity();
        // The nearest point is the last one before the pointer's time or the first one at or after
        // it. On a tie the earlier wins.
        for (std::size_t candidate = position > 0 ? position - 1 : 0;
             candidate <= position && candidate < count; ++candidate) {
            if (xs[candidate] < scene.shownMinimum || xs[candidate] > scene.shownMaximum) {
                continue;
            }
            const double distance =
                std::fabs(chartPointPosition(plot, scene, xs[candidate], 0).x() - pointer.x());
            if (distance < bestDistance) {
                bestDistance = distance;
                best = candidate;
            }
        }
        // Points at pixels 100 and 130 with a radius of 10: a pointer at 108 touches the first,
        // one at 112 touches neither.
        if (best < count && bestDistance <= radius) {
            touches.push_back({l, best});
        }
    }
    return touches;
}

} // namespace hc
