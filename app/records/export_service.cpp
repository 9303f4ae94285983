#include "app/records/export_service.h"

#include "app/base/errors.h"

namespace hc {

QCoro::Task<> ExportService::runExport(ExportRequest, ExportContext) {
    throw AppException("Export is not available yet");
    co_return;
}

} // namespace hc
