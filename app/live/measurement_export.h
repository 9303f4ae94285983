#pragma once
// The export step of a live recording, shared by every screen that offers it: with data it opens the
// export page and hands a returned request to the controller; without, the no-data dialog. The export
// page itself lives above this layer and registers how it is opened.
#include <QObject>
#include <functional>
#include <string>
#include <vector>

#include "app/drivers/date_time.h"
#include "app/records/export_service.h"
#include "app/records/live_measurement_model.h"
#include "app/ui/navigation.h"

class QWidget;

namespace hc {

class LiveMeasurementController;

// A channel the chart, the table and export show: all but a multi-channel thermometer's channel whose
// temperature channel is switched off.
bool channelEnabled(const ChannelModel& channel);
std::vector<ChannelModel> enabledChannels(const std::vector<ChannelModel>& channels);
// Export needs a point in the first channel and at least one enabled channel.
bool exportHasData(const LiveMeasurementModel& measurement);

// What the export page of a recording is opened with.
struct MeasurementExportInput {
    std::string deviceTitle;
    std::string serialNumber;
    std::string itemLabel;
    DateTime startTime;
    std::vector<ChannelModel> channels;
};

// Opens the export page over `from` as a modal dialog; the route ends with an ExportRequest (as a
// QVariant) or with nothing.
using MeasurementExportPageOpener = std::function<RouteResult(QWidget* from, const MeasurementExportInput&)>;

// Replaces the opener; an empty one restores the stand-in, a dialog that returns nothing.
void setMeasurementExportPageOpener(MeasurementExportPageOpener opener);

// The input of the recording's export page: device name and serial number, title, the first channel's
// first point time and all channels. Only for a recording with export data.
MeasurementExportInput measurementExportInput(const LiveMeasurementModel& measurement);

// The exporters' view of the screen: its language's channel names and the labels its catalog has (the
// start and end labels keep their English defaults), its locale, and whether it is still shown.
ExportContext exportContextOf(QWidget* screen);

// The export button of a recording.
void exportMeasurement(QWidget* from, const LiveMeasurementModel& measurement,
                       LiveMeasurementController& controller);

} // namespace hc
