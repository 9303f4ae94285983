/*
 * Loads the report texts by language code and checks that German and English give two different
 * sets, while four other codes give an empty object and a log entry instead of an exception.
 */
#include <gtest/gtest.h>

#include "app/base/log.h"
#include "app/records/pdf_report_data.h"
#include "app/records_screens/report_language_file.h"
#include "tests/support/test_helpers.h"

namespace hc::test {
namespace {

TEST(ReportLanguageFile, CatalogLanguagesOnlyReachAFile) {
    resetLogForTests();
    TempDir logFolder;
    createLogFile(logFolder.path());
    const ReportTexts german = reportTextsFromMap(loadReportLanguageFile("de"));
    EXPECT_FALSE(german.statistics.empty());
    EXPECT_NE(german.statistics, reportTextsFromMap(loadReportLanguageFile("en")).statistics);
    // Each code must come back as an empty object, not null or a fallback language.
    for (const char* code : {"sv", "", "../de", "zh_Hans"}) {
        const Json map = loadReportLanguageFile(code);
        EXPECT_TRUE(map.is_object() && map.empty()) << code;
        // An empty map makes the report fail on its first text.
        EXPECT_THROW(reportTextsFromMap(map), std::exception) << code;
    }
    // One matching line is enough here, so this does not show which code logged it.
    EXPECT_NE(readFile(logFolder.path() / kLogFileName).find("Error loading language file: "),
              std::string::npos);
    resetLogForTests();
}

} // namespace
} // namespace hc::test
