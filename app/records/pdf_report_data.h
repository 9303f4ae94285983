#pragma once
// The texts and figures of the PDF report that do not depend on its page layout: the report texts of a
// language, the number form of its values and the statistics section's figures.
#include <QByteArray>
#include <QImage>
#include <QColor>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/base/json_read.h"
#include "app/cloud/profile_records.h"
#include "app/records/channel_model.h"
#include "app/records/export_service.h"

namespace hc {

// The report's labels and titles in one language, one member per key of the report language file.
struct ReportTexts {
    std::string columnNumber;
    std::string date;
    std::string columnTime;
    std::string general;
    std::string startTime;
    std::string endTime;
    std::string numberOfPoints;
    std::string duration;
    std::string minimum;
    std::string maximum;
    std::string average;
    std::string norvellGermanyAddress;
    std::string norvellPhoneAndEmail;
    std::string generalInformation;
    std::string name;
    std::string description;
    std::string statistics;
    std::string chart;
    std::string table;
    std::string outsideOfRange;
    std::string errorUnknown;
    std::string ok;
    std::string underVoltage;
    std::string noSensor;
    std::string serialNumber;
    std::string email;
    std::string company;
    std::string phoneNumber;
    std::string profileData;

    bool operator==(const ReportTexts&) const = default;
};

// Every key a report language file must hold.
const std::vector<std::string>& reportTextKeys();

// Fails with an ArgumentError naming the first key that is missing or not a text (a language without
// its report file gives an empty object and fails here).
ReportTexts reportTextsFromMap(const Json& map);

// The table cell of a point that is not ok ("-" for a sensor that is not present); empty for ok.
std::string reportStatusText(SampleError error, const ReportTexts& texts);

// A measured value as the report shows it: the channel value form of the live table.
std::string formatReportValue(double value, ChannelType type);

// The figures of one channel block of the statistics section.
struct ReportChannelStatistics {
    // Position of the channel in the request.
    std::size_t channel = 0;
    std::string minimum;
    std::string maximum;
    std::string average;

    bool operator==(const ReportChannelStatistics&) const = default;
};

// The general block of the statistics section.
struct ReportGeneralStatistics {
    std::string startTime;
    std::string endTime;
    std::string numberOfPoints;
    std::string duration;

    bool operator==(const ReportGeneralStatistics&) const = default;
};

struct ReportStatistics {
    // None when no channel has an ok point.
    std::optional<ReportGeneralStatistics> general;
    // One block per channel with at least one ok point, in request order.
    std::vector<ReportChannelStatistics> channels;
};

// Minimum, maximum and average are taken over a channel's ok points only. The general block dates the
// recording by the last kept channel and measures its duration on the first kept channel.
ReportStatistics reportStatistics(const std::vector<ChannelModel>& channels);

// One data row of a report table: number, date, time and one cell per channel.
struct ReportTableRow {
    std::string number;
    std::string date;
    std::string time;
    std::vector<std::string> cells;

    bool operator==(const ReportTableRow&) const = default;
};

// The rows of each table section, at most this many per section.
inline constexpr std::size_t reportTableRowsPerSection = 16;

// The first channel gives the rows and each row's number, date and time; a channel shorter than the
// first (a data logger sampling its channels at different rates) shows "-" where it has no point.
std::vector<std::vector<ReportTableRow>> reportTableSections(const std::vector<ChannelModel>& channels,
                                                             const ReportTexts& texts);

// A TrueType font as the report embeds it: the file's bytes and the family name they declare.
struct ReportFont {
    std::string family;
    QByteArray data;
};

// The edition's fonts, logo and colours.
struct ReportAssets {
    ReportFont regularFont;
    ReportFont boldFont;
    std::string logoSvg;
    // The first page's footer band and the table header.
    QColor bandColour;
    // The device title and the rule below it.
    QColor accentColour;
    // Tried in order for characters the base font lacks.
    std::vector<ReportFont> fallbackFonts;
};

// Everything the page layout needs, gathered on the UI thread and copied whole to the layout worker.
struct PdfReportData {
    // PNG; empty when the report has no chart.
    QByteArray chartImage;
    // Draws the chart picture from the report's channels where the pages are laid out (on the layout's
    // worker); when set it takes the place of `chartImage`.
    std::function<QImage(const std::vector<ChannelModel>&)> chartPicture;
    // Its target path already ends in ".pdf".
    ExportRequest request;
    ReportAssets assets;
    // The decoded report language file.
    Json reportTextMap = Json::object();
    std::string footerTextLeft;
    std::string footerTextRight;
    // The contact block's source; none when the user did not allow it or has no profile.
    std::optional<UserProfile> userProfile;
};

} // namespace hc
