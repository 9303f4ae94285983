#pragma once
// The PDF report's chart picture: the line chart of the exported channels in its report form (light
// theme, no bands) with a legend below. Drawn with a painter alone, so the report's worker draws it
// beside the pages.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>
#include <vector>

#include "app/records/channel_model.h"
#include "app/records/export_service.h"

namespace hc {

// The logical size and pixel ratio of the picture.
inline constexpr int kReportChartWidth = 1000;
inline constexpr int kReportChartHeight = 500;
inline constexpr int kReportChartPixelRatio = 2;

// The picture with one legend text per channel, same order. Safe on any thread.
QImage drawReportChart(const std::vector<ChannelModel>& channels, const std::vector<QString>& legendTexts);

// The drawing of the picture for the report's worker: the legend texts are the context's catalog's,
// taken here; the channels come from the worker. Its failure reads "Failed to create chart widget for
// pdf report: " + cause.
std::function<QImage(const std::vector<ChannelModel>&)> reportChartPicture(const std::vector<ChannelModel>& channels,
                                                                           const ExportContext& context);

// The picture encoded as PNG, drawn here. Fails as above.
QByteArray renderReportChart(const std::vector<ChannelModel>& channels, const ExportContext& context);

} // namespace hc
