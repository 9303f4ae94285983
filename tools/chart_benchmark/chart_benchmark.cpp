// How long the live chart takes to redraw (a 1000 x 400 chart, one channel of N points, painted into an
// image as the screen's paint event does), the same 100 thousand points drawn by Qt Charts (a QLineSeries
// in a chart view rendered offscreen) as the yardstick, and the table model's cost of one sample appended
// at 15000 rows. Run by hand in a Release build; the chart must stay within a 60 Hz frame (16 ms) at a
// million points and at least 30 times faster than Qt Charts at 100 thousand.
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QImage>
#include <QLineSeries>
#include <QPainter>
#include <QValueAxis>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/base/company_config.h"
#include "app/l10n/localization_scope.h"
#include "app/live/measured_values_table.h"
#include "app/live/measurement_chart.h"
#include "app/ui/theme.h"

namespace {

constexpr int kWidth = 1000;
constexpr int kHeight = 400;

double sampleValue(std::size_t i) {
    return 20.0 + 5.0 * std::sin(static_cast<double>(i) / 3000.0) + static_cast<double>(i % 7) * 0.1;
}

hc::ChannelModel channelOf(std::size_t count) {
    std::vector<hc::RecordDataPoint> points(count);
    const hc::DateTime start(2024, 3, 1, 10, 0, 0);
    for (std::size_t i = 0; i < count; ++i) {
        points[i].dateTime = start.addMicroseconds(static_cast<std::int64_t>(i) * 100'000);
        points[i].value = sampleValue(i);
        points[i].index = static_cast<std::int64_t>(i) + 1;
    }
    return hc::ChannelModel::plain("°C", 1, std::move(points), {hc::ChannelType::temperature, "1"});
}

void chartRedraw(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    hc::MeasuredValuesChart chart(false);
    chart.resize(kWidth, kHeight);
    chart.setChannels({channelOf(count)});
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        chart.render(painter, QRectF(0, 0, kWidth, kHeight));
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["points"] = static_cast<double>(count);
}
BENCHMARK(chartRedraw)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void qtChartsRedraw(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    auto* series = new QLineSeries;
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(count));
    const double start = 1.7e15;
    for (std::size_t i = 0; i < count; ++i) {
        points.append(QPointF(start + static_cast<double>(i) * 100'000.0, sampleValue(i)));
    }
    series->replace(points);
    auto* chart = new QChart;
    chart->addSeries(series);
    chart->createDefaultAxes();
    chart->legend()->hide();
    QChartView view(chart);
    view.resize(kWidth, kHeight);
    // Laid out as on screen, so the series is drawn at the view's size.
    view.show();
    QApplication::processEvents();
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        view.render(&painter);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["points"] = static_cast<double>(count);
}
BENCHMARK(qtChartsRedraw)->Arg(100'000)->Unit(benchmark::kMillisecond);

// One sample appended to a table of 15000 rows: the shared point lists grow by one point per channel
// and the table is built again, as the measurement screen does for every sample.
void tableAppendAt15000(benchmark::State& state) {
    std::vector<hc::ChannelModel> channels;
    for (int c = 0; c < 3; ++c) {
        channels.push_back(channelOf(hc::MeasuredValuesModel::kMaximumPoints - 1));
    }
    hc::MeasuredValuesModel model;
    model.build(channels, 0, false);
    for (auto _ : state) {
        state.PauseTiming();
        for (auto& channel : channels) {
            channel.data->resize(hc::MeasuredValuesModel::kMaximumPoints - 1);
        }
        model.build(channels, 0, false);
        state.ResumeTiming();
        for (auto& channel : channels) {
            hc::RecordDataPoint point = channel.data->back();
            point.index += 1;
            channel.data->push_back(point);
        }
        model.build(channels, 0, false);
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(tableAppendAt15000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    hc::CompanyConfig config;
    config.company = hc::SupportedCompany::halden;
    hc::setCompanyConfig(config);
    hc::LocalizationScope localization(&app, hc::AppLocale("en"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
