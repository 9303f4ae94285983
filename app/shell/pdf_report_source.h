#pragma once
// Gathers a PDF report's data on the UI thread for the export service: the edition's assets, the report
// texts and the footer's contact texts of the screen's language, the chart's drawing (run on the layout's
// worker) and, when the user allowed it, the user's contact data.
#include <string>
#include <utility>

#include "app/base/company_config.h"
#include "app/records/pdf_report_data.h"

namespace hc {

class AppLocalizations;
class CloudUserRepository;
class PrivacySettingsStore;

// The edition firm's two contact texts: its address and its telephone and e-mail line.
std::pair<std::string, std::string> reportFooterTexts(SupportedCompany company,
                                                      const AppLocalizations& catalog);

class PdfReportSource : public PdfReportDataSource {
public:
    PdfReportSource(PrivacySettingsStore& privacy, CloudUserRepository& users)
        : m_privacy(privacy), m_users(users) {}

    QCoro::Task<PdfReportData> buildPdfReportData(ExportContext context, ExportRequest request,
                                                  PreferenceStore& preferences) override;

private:
    PrivacySettingsStore& m_privacy;
    CloudUserRepository& m_users;
};

} // namespace hc
