#pragma once
// The line chart of measured values, drawn with QPainter: value axis with bands, frame, grid, lines,
// time axis, touch marks and the tooltip. Each line is reduced to the first, lowest, highest and last
// point of every pixel column it crosses, so a million points draw in about the time of a few thousand.
// The live screen and the report image draw with the same code.
#include <QColor>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <cstddef>
#include <span>
#include <vector>

namespace hc {

struct ChartValueAxis {
    double minimum = 0.0;
    double maximum = 100.0;
    double interval = 20.0;
    bool operator==(const ChartValueAxis&) const = default;
};

// The axis for values from `smallest` to `largest`: padded by a tenth of the span on each side, four
// intervals, both ends moved out to whole intervals. Equal ends take the axis of smallest - 1 to
// largest + 1, so a steady reading sits inside the chart.
ChartValueAxis valueAxisForExtremes(double smallest, double largest);

// "ms", "s", "min", "h" or "d" for a time span in microseconds.
QString timeAxisUnit(double spanMicroseconds);

// The tick label of a time-axis position: the time since the axis minimum in the unit of the axis
// range; empty for positions that are not whole microseconds.
QString computeTimeAxisLabel(double position, double axisMinimum, double axisMaximum);

struct ChartRangeBand {
    double lower = 0.0;
    double upper = 0.0;
    QColor colour;
};

// One line: x in microseconds since the epoch (ascending), y the value; only the points that are drawn.
struct ChartLine {
    QColor colour;
    std::span<const double> xs;
    std::span<const double> ys;
};

struct ChartTooltipItem {
    QString text;
    bool centred = false;
    bool operator==(const ChartTooltipItem&) const = default;
};

// A touched point: the line and the point's position in that line.
struct ChartTouch {
    std::size_t line = 0;
    std::size_t point = 0;
    bool operator==(const ChartTouch&) const = default;
};

struct ChartScene {
    ChartValueAxis valueAxis;
    std::vector<ChartRangeBand> bands;
    std::vector<ChartLine> lines;
    // The whole time axis, and the part shown (smaller when zoomed in).
    double axisMinimum = 0.0;
    double axisMaximum = 0.0;
    double shownMinimum = 0.0;
    double shownMaximum = 0.0;
    QString timeAxisTitle;
    bool labelAxisMaximum = false;
    QColor surface;
    QColor frame;
    QColor labelColour;
    QColor tooltipText;
    std::vector<ChartTouch> touches;
    std::vector<ChartTooltipItem> tooltip;
};

// Space kept for the value labels and the time axis.
constexpr double kValueAxisWidth = 80.0;
constexpr double kTimeAxisHeight = 30.0;

// The plotting area inside the chart's bounds.
QRectF chartPlotArea(const QRectF& bounds, const ChartScene& scene);

// The pixel of a value at a time in the plotting area.
QPointF chartPointPosition(const QRectF& plot, const ChartScene& scene, double x, double y);

// The polyline of a line within the plotting area (see the header comment), with the nearest point
// outside on each side so the line runs to the edges.
std::vector<QPointF> reducedLine(const QRectF& plot, const ChartScene& scene, const ChartLine& line);

// The time-axis positions that get a grid line and a label box, from the axis minimum on.
std::vector<double> timeAxisTicks(const ChartScene& scene, double plotWidth);

void drawChart(QPainter& painter, const QRectF& bounds, const ChartScene& scene);

// At most one point per line, in line order: the shown point whose column is nearest the pointer's,
// within `radius` pixels.
std::vector<ChartTouch> touchedPoints(const QRectF& bounds, const ChartScene& scene, QPointF pointer,
                                      double radius = 10.0);

} // namespace hc
