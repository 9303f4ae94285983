#include "app/records/pdf_report_layout.h"

#include <QCoroThread>
#include <QThread>
#include <exception>
#include <memory>

#include "app/base/errors.h"

namespace hc {

QByteArray renderReportPdf(const PdfReportData&) {
    throw AppException("The PDF report layout is not available yet");
}

QCoro::Task<QByteArray> renderReportPdfOnWorker(PdfReportData data) {
    struct Outcome {
        QByteArray bytes;
        std::exception_ptr error;
    };
    auto outcome = std::make_shared<Outcome>();
    // A thread still running when its owner goes (the application closing mid-export) is waited for.
    const auto finish = [](QThread* thread) {
        thread->wait();
        delete thread;
    };
    std::unique_ptr<QThread, decltype(finish)> worker(QThread::create([input = std::move(data), outcome] {
                                                          try {
                                                              outcome->bytes = renderReportPdf(input);
                                                          } catch (...) {
                                                              outcome->error = std::current_exception();
                                                          }
                                                      }),
                                                      finish);
    worker->start();
    auto finished = qCoro(worker.get()).waitForFinished();
    co_await std::move(finished);
    worker.reset();
    if (outcome->error) {
        std::rethrow_exception(outcome->error);
    }
    co_return outcome->bytes;
}

} // namespace hc
