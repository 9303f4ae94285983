#pragma once
// The pages of the PDF report: A4 landscape, laid out with the PDF writer on a worker thread of the
// export's own.
#include <QByteArray>
#include <QCoro/QCoroTask>

#include "app/records/pdf_report_data.h"

namespace hc {

// The PDF bytes of the report. Safe on any thread: it touches nothing but its input. Fails on a missing
// report text.
QByteArray renderReportPdf(const PdfReportData& data);

// renderReportPdf on a thread started for this call and ended after it; the data is copied in and the
// bytes come back, a failure is raised here.
QCoro::Task<QByteArray> renderReportPdfOnWorker(PdfReportData data);

} // namespace hc
