/*
 * Fills one PdfReportData from an export request and the context it came with: footer texts,
 * report texts, assets, the chart drawing if wanted and, last, the user's profile. Everything
 * before the profile is gathered without waiting. The profile read is the single suspension, so
 * the source, its two stores and the preference store must outlive it.
 */
#include "app/shell/pdf_report_source.h"

#include <algorithm>

#include "app/account/report_user_profile.h"
#include "app/l10n/localizations.h"
#include "app/live/report_chart.h"
#include "app/records_screens/report_assets.h"
#include "app/records_screens/report_language_file.h"

namespace hc {

std::pair<std::string, std::string> reportFooterTexts(SupportedCompany company,
                                                      const AppLocalizations& catalog) {
    if (company == SupportedCompany::halden) {
        return {catalog.haldenCompanyAddress().toStdString(), catalog.haldenPhoneAndEmail().toStdString()};
    }
    // Any edition other than the one tested above gets these texts.
    return {catalog.norvellCompanyAddress().toStdString(), catalog.norvellPhoneAndEmail().toStdString()};
}

QCoro::Task<PdfReportData> PdfReportSource::buildPdfReportData(ExportContext context, ExportRequest request,
                                                               PreferenceStore& preferences) {
    PdfReportData data;
    data.request = request;
    const AppLocale locale = AppLocale::fromName(context.localeName);
    // The catalog the screen shows: an unknown locale resolves as the toolkit resolves it.
    const auto catalog = lookupAppLocalizations(resolveLocale(locale, appSupportedLocales()));
    std::tie(data.footerTextLeft, data.footerTextRight) =
        reportFooterTexts(companyConfig().company, *catalog);
    data.reportTextMap = loadReportLanguageFile(locale.languageCode());
    data.assets = loadReportAssets();
    const auto& contents = request.pdfContents;
    // When the chart is not among the requested contents, chartPicture keeps its default value and
    // no drawing is prepared.
    if (std::find(contents.begin(), contents.end(), PdfContent::chart) != contents.end()) {
        // Drawn on the layout's worker with the rest of the report.
        data.chartPicture = reportChartPicture(request.channels, context);
    }
    auto reading = readReportUserProfile(m_privacy, m_users, preferences);
    data.userProfile = co_await std::move(reading);
    co_return data;
}

} // namespace hc
