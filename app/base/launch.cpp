#include "app/base/launch.h"

#include "app/base/errors.h"
#include "app/base/log.h"

namespace hc {
namespace {

QCoro::Task<> guarded(QCoro::Task<> task, std::string context) {
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        logError(context + ": " + describe(e), &e);
    } catch (...) {
        logError(context + ": Unknown error");
    }
}

} // namespace

void launch(QCoro::Task<> task, std::string context) {
    // Tasks are eager; dropping the handle detaches the coroutine, which frees itself when done.
    auto running = guarded(std::move(task), std::move(context));
    (void)running;
}

} // namespace hc
