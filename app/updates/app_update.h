#pragma once
// Stand-in for the application-update check until the application self-update lands: it does nothing
// yet but count its runs, so the schedule that starts it can be observed.
#include <QCoro/QCoroTask>

namespace hc {

QCoro::Task<> runAppUpdateCheck();
int appUpdateCheckRuns();

} // namespace hc
