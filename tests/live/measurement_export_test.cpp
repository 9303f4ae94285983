// The export texts a screen hands to the exporters: a CSV exported from a German screen is German in
// every label, also in the start and end lines.
#include <gtest/gtest.h>

#include <QWidget>
#include <sstream>

#include "app/base/preference_store.h"
#include "app/l10n/localization_scope.h"
#include "app/live/measurement_export.h"
#include "app/records/export_service.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

TEST(MeasurementExport, ACsvFromAGermanScreenIsGermanInEveryLabel) {
    test::TempDir folder;
    QWidget screen;
    LocalizationScope scope(&screen, AppLocale("de"));
    PreferenceStore preferences(folder.path() / kPreferencesFileName);
    // The exporter's clock is pinned to 5 March 2024, 09:04:07, so the Datum line can be compared
    // word for word; with the real clock it would change on each run.
    ExportService service(preferences, CsvExporter([] { return DateTime(2024, 3, 5, 9, 4, 7); }),
                          PdfExporter(preferences));
    ExportRequest request;
    request.formats = {ExportFormat::csv};
    request.name = "Kessel";
    request.deviceTitle = "Norvell-Kado 2";
    request.serialNumber = "S7";
    // The samples lie one minute apart, so a swap of first and last time would show: 08:00:00 must
    // land in Startzeit and 08:01:00 in Endzeit. The channel's type, its "1" and its unit meet
    // again in the column heading "Temperatur 1 [°C]".
    request.channels = {
        ChannelModel::plain("°C", 1,
                            {{DateTime(2024, 3, 5, 8, 0, 0), 21.5, SampleError::ok, 1, false},
                             {DateTime(2024, 3, 5, 8, 1, 0), 22.0, SampleError::ok, 2, false}},
                            {ChannelType::temperature, "1"})};
    // The target has no extension; the export appends .csv, as the path read back below shows.
    request.targetPath = (folder.path() / "kessel").string();
    test::runTask(service.runExport(request, exportContextOf(&screen)));

    std::istringstream file(test::readFile(folder.path() / "kessel.csv"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
    }
    // This check must be fatal, because begin() + 9 below would run past the end of a shorter
    // list.
    ASSERT_GE(lines.size(), 9u);
    const std::vector<std::string> expected = {
        "Norvell-Kado 2",
        "Seriennummer; S7",
        "Name; Kessel",
        "Datum; 05.03.2024 - 09:04:07",
        "Startzeit; 05.03.2024 - 08:00:00",
        "Endzeit; 05.03.2024 - 08:01:00",
        "",
        "",
        "Nr.; Datum; Uhrzeit; Temperatur 1 [°C]",
    };
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 9), expected);
}

} // namespace
} // namespace hc
