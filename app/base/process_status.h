#pragma once
// The status of a request a controller runs (initial -> loading -> success or failure). The positions
// are stored (a live recording's export status), so the declared order is fixed.
#include "app/base/enum_names.h"

namespace hc {

HC_ENUM(ProcessStatus, initial, loading, success, failure, unauthorized)

} // namespace hc
