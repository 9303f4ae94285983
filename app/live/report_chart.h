#pragma once
// The PDF report's chart picture: the line chart of the exported channels in its report form (light
// theme, no bands) with a legend below, drawn off-screen and encoded as PNG on the UI thread.
#include <QByteArray>
#include <QString>
#include <QWidget>
#include <vector>

#include "app/records/channel_model.h"
#include "app/records/export_service.h"

namespace hc {

class MeasuredValuesChart;

class ReportChart : public QWidget {
    Q_OBJECT
public:
    // One legend text per channel, same order.
    ReportChart(std::vector<ChannelModel> channels, std::vector<QString> legendTexts,
                QWidget* parent = nullptr);
    ~ReportChart() override;

    // The legend's height at a width: its rows of entries and the space below them.
    double legendHeight(double width) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Entry {
        QColor colour;
        QString text;
        double width = 0.0;
    };
    // The entries of each legend row.
    std::vector<std::vector<Entry>> legendRows(double width) const;

    MeasuredValuesChart* m_chart;
    std::vector<Entry> m_entries;
    QFont m_legendFont;
};

// The logical size and pixel ratio of the picture.
inline constexpr int kReportChartWidth = 1000;
inline constexpr int kReportChartHeight = 500;
inline constexpr int kReportChartPixelRatio = 2;

// Fails with "Failed to create chart widget for pdf report: " + cause.
QByteArray renderReportChart(const std::vector<ChannelModel>& channels, const ExportContext& context);

} // namespace hc
