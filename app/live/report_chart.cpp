/*
 * Draws the report's chart picture, a line chart with a centred legend under it, and offers it
 * either as a function to be called later or as finished PNG bytes. Both ways resolve the legend
 * texts from the export context, then let the same drawing function measure the legend, give the
 * chart the height that is left and paint the two. Texts and channels are matched by index, so
 * both lists must keep the same order. Standard exceptions from the drawing are rethrown as an
 * application error with a fixed prefix.
 */
#include "app/live/report_chart.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

#include "app/base/company_config.h"
#include "app/base/errors.h"
#include "app/live/measurement_chart.h"
#include "app/ui/theme.h"

namespace hc {
namespace {

const QColor kLegendGrey(97, 97, 97);
constexpr double kLineLength = 14.0;
constexpr double kLineThickness = 3.0;
constexpr double kGapAfterLine = 5.0;
constexpr double kGapAfterEntry = 15.0;
constexpr double kSpaceBelowLegend = 5.0;

// One legend item; the width covers the colour line, both gaps and the text, so that rows can be
// filled and centred by adding widths alone.
struct LegendEntry {
    QColor colour;
    QString text;
    double width = 0.0;
};

// The entries of each legend row at a width.
std::vector<std::vector<LegendEntry>> legendRows(const std::vector<LegendEntry>& entries, double width) {
    std::vector<std::vector<LegendEntry>> rows;
    double used = 0.0;
    for (const LegendEntry& entry : entries) {
        // Starts a row for the first entry and whenever the next one would not fit. At width 1000,
        // entries of 400, 400 and 300 give two rows, since 800 + 300 exceeds 1000. An entry wider
        // than the whole width gets a row to itself.
        if (rows.empty() || (used + entry.width > width && !rows.back().empty())) {
            rows.emplace_back();
            used = 0.0;
        }
        rows.back().push_back(entry);
        used += entry.width;
    }
    return rows;
}

std::vector<QString> legendTextsOf(const std::vector<ChannelModel>& channels, const ExportContext& context) {
    std::vector<QString> legend;
    for (const ChannelModel& channel : channels) {
        legend.push_back(QString::fromStdString(channelTypeDisplayName(channel.channelType, context) + " [" +
                                                channel.unit + "]"));
    }
    return legend;
}

// Being `[[noreturn]]`, it lets the callers end their catch blocks without returning a picture.
[[noreturn]] void failChart(const std::exception& error) {
    throw AppException(std::string("Failed to create chart widget for pdf report: ") + error.what());
}

} // namespace

QImage drawReportChart(const std::vector<ChannelModel>& channels, const std::vector<QString>& legendTexts) {
    QFont legendFont;
    legendFont.setPixelSize(13);
    const QFontMetricsF metrics(legendFont);
    std::vector<LegendEntry> entries;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        LegendEntry entry;
        entry.colour = QColor::fromRgba(channels[i].colour);
        // A channel without a matching text still gets its coloured line; surplus texts are
        // ignored.
        entry.text = i < legendTexts.size() ? legendTexts[i] : QString();
        entry.width = kLineLength + kGapAfterLine + metrics.horizontalAdvance(entry.text) + kGapAfterEntry;
        entries.push_back(entry);
    }
    // The pixel size is 2000 x 1000. With the ratio of 2 set below, before the painter is created,
    // all drawing uses logical coordinates of 1000 x 500.
    QImage image(kReportChartWidth * kReportChartPixelRatio, kReportChartHeight * kReportChartPixelRatio,
                 QImage::Format_ARGB32_Premultiplied);
    // `QImage` reports a failed allocation as a null image, on which a painter could not draw.
    if (image.isNull()) {
        throw std::runtime_error("Cannot allocate the chart picture");
    }
    image.setDevicePixelRatio(kReportChartPixelRatio);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Without a loaded company configuration a fixed company's light theme is used, so the drawing
    // does not depend on one.
    const AppTheme theme =
        lightThemeFor(hasCompanyConfig() ? companyConfig().company : SupportedCompany::halden);
    const double width = kReportChartWidth;
    painter.fillRect(QRectF(0, 0, width, kReportChartHeight), theme.scheme.surface);
    const auto rows = legendRows(entries, width);
    // The legend is measured before the chart is drawn because it decides the chart's height. With
    // a text height of 16, two rows take 2 * 16 + 5 = 37, leaving 463 for the chart; a legend
    // taller than the picture leaves it 0.
    const double legend = static_cast<double>(rows.size()) * metrics.height() + kSpaceBelowLegend;
    const QRectF chartArea(0, 0, width, std::max(0.0, kReportChartHeight - legend));
    // Saving and restoring keeps painter state changed by the chart, such as clipping or
    // transformations, away from the legend.
    painter.save();
    drawReportChartLines(painter, chartArea, channels);
    painter.restore();

    painter.setFont(legendFont);
    double y = chartArea.bottom();
    for (const auto& row : rows) {
        double rowWidth = 0.0;
        for (const LegendEntry& entry : row) {
            rowWidth += entry.width;
        }
        // The row width includes the gap after the last entry, so a row of 400 starts at 300 and
        // its visible part ends at 685.
        double x = (width - rowWidth) / 2.0;
        const double middle = y + metrics.height() / 2.0;
        for (const LegendEntry& entry : row) {
            painter.fillRect(QRectF(x, middle - kLineThickness / 2.0, kLineLength, kLineThickness),
                             entry.colour);
            painter.setPen(kLegendGrey);
            // `drawText` with a point places the baseline, hence the ascent added to the row's
            // top.
            painter.drawText(QPointF(x + kLineLength + kGapAfterLine, y + metrics.ascent()), entry.text);
            x += entry.width;
        }
        y += metrics.height();
    }
    // The painter must let go of the image before it is returned.
    painter.end();
    return image;
}

std::function<QImage(const std::vector<ChannelModel>&)> reportChartPicture(const std::vector<ChannelModel>& channels,
                                                                           const ExportContext& context) {
    // Resolved now, so the function needs no context when a worker calls it later. This lies
    // outside the try, so only drawing errors get the prefix.
    std::vector<QString> legend = legendTextsOf(channels, context);
    return [legend = std::move(legend)](const std::vector<ChannelModel>& drawn) {
        try {
            return drawReportChart(drawn, legend);
        } catch (const std::exception& error) {
            failChart(error);
        }
    };
}

QByteArray renderReportChart(const std::vector<ChannelModel>& channels, const ExportContext& context) {
    try {
        const QImage image = drawReportChart(channels, legendTextsOf(channels, context));
        QByteArray png;
        // Writes straight into `png`, which is declared first and therefore outlives the buffer.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // PNG is lossless: the quality of 80 influences compression, not the pixels.
        if (!image.save(&buffer, "PNG", 80)) {
            throw std::runtime_error("Cannot encode the chart as PNG");
        }
        return png;
    } catch (const std::exception& error) {
        failChart(error);
    }
}

} // namespace hc
