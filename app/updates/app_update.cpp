#include "app/updates/app_update.h"

namespace hc {
namespace {

int& runs() {
    static int count = 0;
    return count;
}

} // namespace

QCoro::Task<> runAppUpdateCheck() {
    ++runs();
    co_return;
}

int appUpdateCheckRuns() {
    return runs();
}

} // namespace hc
