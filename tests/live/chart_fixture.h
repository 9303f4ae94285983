#pragma once
// Shared set-up of the chart and table tests: the halden edition with its light theme, the English
// catalog on the application object, virtual time, and channels built from (seconds, value, state).
#include <QApplication>
#include <QImage>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/base/company_config.h"
#include "app/base/scheduler.h"
#include "app/l10n/localization_scope.h"
#include "app/records/channel_model.h"
#include "app/ui/theme.h"

namespace hc::test {

struct PointAt {
    double seconds = 0.0;
    double value = 0.0;
    SampleError error = SampleError::ok;
};

// Points numbered from 1, timed from 10:00:00 on 1 March 2024 (local time).
inline ChannelModel chartChannel(ChannelType type, const std::string& name, const std::string& unit,
                                 int position, const std::vector<PointAt>& samples) {
    std::vector<RecordDataPoint> points;
    const DateTime start(2024, 3, 1, 10, 0, 0);
    std::int64_t number = 1;
    for (const PointAt& sample : samples) {
        RecordDataPoint point;
        point.dateTime = start.addMicroseconds(static_cast<std::int64_t>(sample.seconds * 1e6));
        point.value = sample.value;
        point.error = sample.error;
        point.index = number++;
        points.push_back(point);
    }
    return ChannelModel::plain(unit, position, std::move(points), ChannelDescriptor{type, name});
}

// A channel of `count` points one second apart with the values of `value(i)`.
template <class Value>
ChannelModel seriesChannel(ChannelType type, const std::string& name, int position, std::size_t count,
                           Value value) {
    std::vector<PointAt> samples;
    samples.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples.push_back({static_cast<double>(i), value(i)});
    }
    return chartChannel(type, name, "°C", position, samples);
}

class ChartTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetCompanyConfigForTests();
        CompanyConfig config;
        config.company = SupportedCompany::halden;
        config.appTitle = "Chart Test";
        setCompanyConfig(config);
        setCurrentTheme(lightThemeFor(SupportedCompany::halden));
        localization = std::make_unique<LocalizationScope>(qApp, AppLocale("en"));
        Scheduler::setInstance(scheduler);
    }
    void TearDown() override {
        Scheduler::setInstance(nullptr);
        localization.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        setCurrentTheme(lightThemeFor(SupportedCompany::halden));
        resetCompanyConfigForTests();
    }

    // Saves the picture into HC_SCREENSHOT_DIR when that is set.
    static void keepPicture(const QImage& image, const std::string& name) {
        const QByteArray folder = qgetenv("HC_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            image.save(QString::fromUtf8(folder) + QLatin1Char('/') + QString::fromStdString(name));
        }
    }

    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    std::unique_ptr<LocalizationScope> localization;
};

} // namespace hc::test
