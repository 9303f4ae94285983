/*
 * Decides whether a recording can be exported, opens the export page and passes the request it
 * returns to the controller. The export button's handler runs the whole sequence: the data check,
 * the page input, the registered opener and, once the route ends, an event for the controller. The
 * check has to come first because the page input reads the first point of the first channel. What
 * the export needs later is captured while the screen is still there, since screen and controller
 * may both be gone when the page closes.
 */
#include "app/live/measurement_export.h"

#include <QPointer>
#include <QWidget>
#include <algorithm>

#include "app/l10n/localization_scope.h"
#include "app/live/live_measurement_controller.h"
#include "app/ui/channel_names.h"
#include "app/ui/components/info_dialog.h"

namespace hc {
namespace {

// Until the export page exists: a note that says so and returns no request, so nothing is exported.
RouteResult openStandInExportPage(QWidget* from, const MeasurementExportInput&) {
    return showAppDialog(from, new InfoDialog(&AppLocalizations::export_, &AppLocalizations::functionNotAvailableYet));
}

MeasurementExportPageOpener& exportPageOpener() {
    static MeasurementExportPageOpener opener = openStandInExportPage;
    return opener;
}

} // namespace

// A channel without settings, or with settings of another kind than `ChannelSettings`, counts as
// enabled; only a switched-off temperature channel turns the answer to false.
bool channelEnabled(const ChannelModel& channel) {
    if (!channel.channelSettings) {
        return true;
    }
    const auto* settings = std::get_if<ChannelSettings>(&*channel.channelSettings);
    return settings == nullptr || settings->temperatureChannel.enabled;
}

std::vector<ChannelModel> enabledChannels(const std::vector<ChannelModel>& channels) {
    std::vector<ChannelModel> result;
    std::ranges::copy_if(channels, std::back_inserter(result), channelEnabled);
    return result;
}

bool exportHasData(const LiveMeasurementModel& measurement) {
    // The order of the conditions matters: `front()` is valid only once a channel is known to
    // exist. The first channel's points count even if that channel is itself switched off,
    // provided some channel is enabled.
    return !measurement.channels.empty() && !measurement.channels.front().points().empty() &&
           std::ranges::any_of(measurement.channels, channelEnabled);
}

void setMeasurementExportPageOpener(MeasurementExportPageOpener opener) {
    exportPageOpener() = opener ? std::move(opener) : MeasurementExportPageOpener(openStandInExportPage);
}

MeasurementExportInput measurementExportInput(const LiveMeasurementModel& measurement) {
    MeasurementExportInput input;
    input.deviceTitle = measurement.selectedDevice.name();
    input.serialNumber = measurement.selectedDevice.serialNumber();
    input.itemLabel = measurement.title;
    // Relies on `exportHasData` having been true: without a channel, `at(0)` throws instead of
    // giving a start time.
    input.startTime = measurement.channels.at(0).points().at(0).dateTime;
    // The list is passed on unfiltered, switched-off channels included.
    input.channels = measurement.channels;
    return input;
}

ExportContext exportContextOf(QWidget* screen) {
    ExportContext context;
    QPointer<QWidget> shown(screen);
    const AppLocalizations& texts = localizationsOf(screen);
    const LocalizationScope* scope = LocalizationScope::of(screen);
    // The export runs on after the screen may have closed, so the channel names come from a catalog of
    // its own rather than from the screen's scope.
    std::shared_ptr<const AppLocalizations> names =
        AppLocalizationsDelegate::loadAppLocalizations(scope->locale());
    // The lambda shares ownership of the catalog, so the names stay usable for as long as a copy
    // of the context exists.
    context.catalog.channelName = [names](const ChannelDescriptor& descriptor) {
        return channelTypeDisplayName(descriptor, *names).toStdString();
    };
    context.catalog.serialNumberLabel = texts.serialNumber().toStdString();
    context.catalog.nameLabel = texts.name().toStdString();
    context.catalog.exportDateLabel = texts.date().toStdString();
    context.catalog.startLabel = texts.startTime().toStdString();
    context.catalog.endLabel = texts.endTime().toStdString();
    context.catalog.numberColumn = texts.columnNumber().toStdString();
    context.catalog.dateColumn = texts.date().toStdString();
    context.catalog.timeColumn = texts.columnTime().toStdString();
    context.localeName = scope->locale().toString();
    // Asked anew at each call: the `QPointer` turns null when the screen is destroyed, so a closed
    // screen reads as not shown.
    context.isShown = [shown] { return !shown.isNull() && shown->isVisible(); };
    return context;
}

void exportMeasurement(QWidget* from, const LiveMeasurementModel& measurement,
                       LiveMeasurementController& controller) {
    if (!exportHasData(measurement)) {
        showAppDialog(from, new InfoDialog(&AppLocalizations::noDataAvailable, &AppLocalizations::noDataSaved));
        return;
    }
    // The route may end after the controller is destroyed; the guarded pointer then is null and
    // the result is dropped.
    QPointer<LiveMeasurementController> target(&controller);
    exportPageOpener()(from, measurementExportInput(measurement))
        .then([target, context = exportContextOf(from), measurement](const QVariant& result) {
            // A page closed without a request gives a value that does not convert, and nothing is
            // exported.
            if (target && result.canConvert<ExportRequest>()) {
                target->add(MeasurementExportRequested{context, result.value<ExportRequest>(), measurement});
            }
        });
}

} // namespace hc
