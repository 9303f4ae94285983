/*
 * Checks a value that is settled once, by success, failure or a time limit, and then handed to
 * everyone waiting for it. Two small coroutines await a completion and write what they got into a
 * shared list of texts, so the tests compare both results and their order. One reads the outcome
 * as an object, the other lets the failure arrive as an exception. Time limits run on virtual
 * time, so they cost no real waiting.
 */
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/base/completion.h"
#include "app/base/errors.h"
#include "app/base/launch.h"
#include "app/base/outcome.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

// Awaits the completion and records what the await produced: the value or the failure's text.
QCoro::Task<> record(Completion<int> completion, std::vector<std::string>& seen) {
    auto waiting = awaitOutcome(completion);
    const auto outcome = co_await std::move(waiting);
    if (outcome) {
        seen.push_back(std::to_string(*outcome));
        co_return;
    }
    // Rethrowing is how the stored failure becomes a std::exception that describe can turn into
    // text.
    try {
        outcome.rethrowFailure();
    } catch (const std::exception& e) {
        seen.push_back(describe(e));
    }
}

QCoro::Task<> recordWithin(Completion<int> completion, Millis limit, std::vector<std::string>& seen) {
    try {
        // The second argument is the outcome the completion is settled with when the limit passes.
        // It is therefore seen by other waiters too, not just by this one.
        auto waiting = completion.wait(
            limit, Outcome<int>::failed(std::make_exception_ptr(AppException("Reading timed out"))));
        const int value = co_await std::move(waiting);
        seen.push_back(std::to_string(value));
    } catch (const std::exception& e) {
        seen.push_back(describe(e));
    }
}

TEST(CompletionTest, TheFirstSettingWinsForEveryWaiterAndCallback) {
    Completion<int> completion;
    std::vector<std::string> seen;
    completion.then([&](const Outcome<int>& outcome) { seen.push_back("then " + std::to_string(*outcome)); });
    // Both coroutines run up to their await and stop there, so the list is still empty until the
    // completion is set.
    launch(record(completion, seen), "test");
    launch(record(completion, seen), "test");
    EXPECT_TRUE(seen.empty());

    // The waiters resume inside this call, which is why the list can be compared straight after
    // it.
    EXPECT_TRUE(completion.succeed(7));
    EXPECT_EQ(seen, (std::vector<std::string>{"then 7", "7", "7"})) << "callbacks run before the waiters";
    // A later setting reports false and changes nothing, whether it is a value or a failure.
    EXPECT_FALSE(completion.succeed(8));
    EXPECT_FALSE(completion.fail(std::make_exception_ptr(StateError("late"))));
    EXPECT_EQ(*completion.outcome(), 7);

    // Awaiting or registering after the setting completes at once with the same value.
    launch(record(completion, seen), "test");
    completion.then([&](const Outcome<int>& outcome) { seen.push_back("then " + std::to_string(*outcome)); });
    EXPECT_EQ(seen, (std::vector<std::string>{"then 7", "7", "7", "7", "then 7"}));
}

TEST(CompletionTest, AFailureReachesEveryWaiterAsItsException) {
    Completion<int> completion;
    std::vector<std::string> seen;
    launch(record(completion, seen), "test");
    // The same failure is taken by two routes, as an outcome and as an exception out of wait, and
    // must read the same in both.
    launch(recordWithin(completion, Millis(1000), seen), "test");
    completion.fail(std::make_exception_ptr(StateError("Port closed")));
    EXPECT_EQ(seen, (std::vector<std::string>{"Bad state: Port closed", "Bad state: Port closed"}));
    EXPECT_FALSE(completion.succeed(1));
}

TEST(CompletionTest, TheTimeLimitRunsOnVirtualTimeAndSettlesOnce) {
    test::VirtualTime time;
    Completion<int> completion;
    std::vector<std::string> seen;
    launch(recordWithin(completion, Millis(5000), seen), "test");
    launch(record(completion, seen), "test");
    // One millisecond short of the 5000 limit: nothing may be settled yet.
    time.advance(Millis(4999));
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(completion.isSet());

    time.advance(Millis(1));
    // The time limit set the completion: the other waiter sees the same failure.
    EXPECT_EQ(seen,
              (std::vector<std::string>{"Exception: Reading timed out", "Exception: Reading timed out"}));
    EXPECT_FALSE(completion.succeed(3)) << "an answer after the limit is ignored";

    // An answer before the limit cancels the limit's timer.
    Completion<int> answered;
    launch(recordWithin(answered, Millis(5000), seen), "test");
    answered.succeed(4);
    EXPECT_EQ(seen.back(), "4");
    // Time still stands at 5000 and the new limit would be due at 10000. No pending timer means
    // the answer removed it, not that it ran out.
    EXPECT_EQ(time.scheduler().pendingTimers(), 0u);
}

TEST(CompletionTest, AwaitOutcomeHandsOverValuesAndFailuresOfTasks) {
    // The unreachable co_return is what makes the lambda a coroutine. Without it the exception
    // would leave the call itself instead of being kept in the task.
    auto failing = []() -> QCoro::Task<int> {
        throw RangeError("Index out of range");
        co_return 0;
    };
    auto succeeding = []() -> QCoro::Task<int> { co_return 5; };

    auto failed = test::runTask(awaitOutcome(failing()));
    ASSERT_FALSE(failed.succeeded());
    // A failed outcome throws its original exception type both when asked to rethrow and when its
    // value is read, and it can be asked more than once.
    EXPECT_THROW(failed.rethrowFailure(), RangeError);
    EXPECT_THROW(failed.value(), RangeError);

    const auto value = test::runTask(awaitOutcome(succeeding()));
    ASSERT_TRUE(value.succeeded());
    EXPECT_EQ(*value, 5);
}

} // namespace
} // namespace hc
