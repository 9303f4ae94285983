#include "app/live/report_chart.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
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

} // namespace

ReportChart::ReportChart(std::vector<ChannelModel> channels, std::vector<QString> legendTexts,
                         QWidget* parent)
    : QWidget(parent), m_chart(new MeasuredValuesChart(true)) {
    m_legendFont = font();
    m_legendFont.setPixelSize(13);
    const QFontMetricsF metrics(m_legendFont);
    for (std::size_t i = 0; i < channels.size(); ++i) {
        Entry entry;
        entry.colour = QColor::fromRgba(channels[i].colour);
        entry.text = i < legendTexts.size() ? legendTexts[i] : QString();
        entry.width = kLineLength + kGapAfterLine + metrics.horizontalAdvance(entry.text) + kGapAfterEntry;
        m_entries.push_back(entry);
    }
    m_chart->setChannels(std::move(channels));
}

ReportChart::~ReportChart() {
    delete m_chart;
}

std::vector<std::vector<ReportChart::Entry>> ReportChart::legendRows(double width) const {
    std::vector<std::vector<Entry>> rows;
    double used = 0.0;
    for (const Entry& entry : m_entries) {
        if (rows.empty() || (used + entry.width > width && !rows.back().empty())) {
            rows.emplace_back();
            used = 0.0;
        }
        rows.back().push_back(entry);
        used += entry.width;
    }
    return rows;
}

double ReportChart::legendHeight(double width) const {
    const auto rows = legendRows(width);
    return static_cast<double>(rows.size()) * QFontMetricsF(m_legendFont).height() + kSpaceBelowLegend;
}

void ReportChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const AppTheme theme =
        lightThemeFor(hasCompanyConfig() ? companyConfig().company : SupportedCompany::halden);
    painter.fillRect(rect(), theme.scheme.surface);
    const double width = this->width();
    const double legend = legendHeight(width);
    const QRectF chartArea(0, 0, width, std::max(0.0, height() - legend));
    m_chart->resize(chartArea.size().toSize());
    m_chart->render(painter, chartArea);

    const QFontMetricsF metrics(m_legendFont);
    painter.setFont(m_legendFont);
    double y = chartArea.bottom();
    for (const auto& row : legendRows(width)) {
        double rowWidth = 0.0;
        for (const Entry& entry : row) {
            rowWidth += entry.width;
        }
        double x = (width - rowWidth) / 2.0;
        const double middle = y + metrics.height() / 2.0;
        for (const Entry& entry : row) {
            painter.fillRect(QRectF(x, middle - kLineThickness / 2.0, kLineLength, kLineThickness),
                             entry.colour);
            painter.setPen(kLegendGrey);
            painter.drawText(QPointF(x + kLineLength + kGapAfterLine, y + metrics.ascent()), entry.text);
            x += entry.width;
        }
        y += metrics.height();
    }
}

QByteArray renderReportChart(const std::vector<ChannelModel>& channels, const ExportContext& context) {
    try {
        std::vector<QString> legend;
        for (const ChannelModel& channel : channels) {
            legend.push_back(QString::fromStdString(channelTypeDisplayName(channel.channelType, context) +
                                                    " [" + channel.unit + "]"));
        }
        ReportChart chart(channels, std::move(legend));
        chart.setAttribute(Qt::WA_DontShowOnScreen);
        chart.resize(kReportChartWidth, kReportChartHeight);
        QImage image(kReportChartWidth * kReportChartPixelRatio, kReportChartHeight * kReportChartPixelRatio,
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(kReportChartPixelRatio);
        image.fill(Qt::white);
        chart.render(&image);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // Light compression: the picture is decoded again at once for the report, whose writer compresses it.
        if (!image.save(&buffer, "PNG", 80)) {
            throw std::runtime_error("Cannot encode the chart as PNG");
        }
        return png;
    } catch (const std::exception& error) {
        throw AppException(std::string("Failed to create chart widget for pdf report: ") + error.what());
    }
}

} // namespace hc
