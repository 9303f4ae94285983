/*
 * Detaches a task and logs its failure: launch hands the task to a guarding coroutine, which
 * awaits its outcome as a value and reports a failed one.
 */
#include "app/base/launch.h"

#include "app/base/errors.h"
#include "app/base/log.h"
#include "app/base/outcome.h"

namespace hc {
namespace {

QCoro::Task<> guarded(QCoro::Task<> task, std::string context) {
    auto running = awaitOutcome(std::move(task));
    const auto outcome = co_await std::move(running);
    if (!outcome) {
        logUnhandledFailure(context, outcome.failure());
    }
}

} // namespace

void launch(QCoro::Task<> task, std::string context) {
    // Tasks are eager; dropping the handle detaches the coroutine, which frees itself when done.
    auto running = guarded(std::move(task), std::move(context));
    (void)running;
}

// Expects a non-null failure, which is rethrown to learn its type. Context "Load" with an
// AppException "no file" logs "Load: Exception: no file".
void logUnhandledFailure(const std::string& context, const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        logError(context + ": " + describe(e), &e);
    } catch (...) {
        logError(context + ": Unknown error");
    }
}

} // namespace hc
