#include <QSignalSpy>
#include <gtest/gtest.h>

#include "app/base/scheduler.h"
#include "app/base/state_controller.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

struct CounterState {
    int value = 0;
    std::string tag;
    bool operator==(const CounterState&) const = default;
};

struct Set {
    int value;
};
struct SetAfter {
    int value;
    Millis delay;
};
struct Tag {
    std::string tag;
};
struct Fail {};

class CounterController : public StateController<CounterState> {
public:
    CounterController() : StateController(CounterState{}) {
        on<Set>([this](Set e) -> QCoro::Task<> {
            auto s = state();
            s.value = e.value;
            emit(s);
            co_return;
        });
        on<SetAfter>([this](SetAfter e) -> QCoro::Task<> {
            co_await Scheduler::instance().delay(e.delay);
            // Changes its own field on the state current after the wait.
            auto s = state();
            s.value = e.value;
            emit(s);
        });
        on<Tag>([this](Tag e) -> QCoro::Task<> {
            auto s = state();
            s.tag = e.tag;
            emit(s);
            co_return;
        });
        on<Fail>([](Fail) -> QCoro::Task<> {
            throw std::runtime_error("handler failed");
            co_return;
        });
    }
};

TEST(StateControllerTest, FirstPublicationIsKeptEvenWhenEqual) {
    CounterController controller;
    QSignalSpy spy(&controller, &StateControllerBase::stateChanged);
    controller.add(Set{0});
    EXPECT_EQ(spy.count(), 1);
    controller.add(Set{0});
    EXPECT_EQ(spy.count(), 1);
    controller.add(Set{2});
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(controller.state().value, 2);
}

TEST(StateControllerTest, HandlersInterleaveWithoutQueue) {
    test::VirtualTime time;
    CounterController controller;
    QSignalSpy spy(&controller, &StateControllerBase::stateChanged);
    controller.add(SetAfter{5, Millis(100)});
    controller.add(SetAfter{7, Millis(50)});
    controller.add(Tag{"now"});
    // The tag handler ran at once although two earlier handlers wait.
    EXPECT_EQ(controller.state(), (CounterState{0, "now"}));
    time.advance(Millis(50));
    EXPECT_EQ(controller.state(), (CounterState{7, "now"}));
    time.advance(Millis(50));
    // The later-finishing handler keeps the tag set meanwhile.
    EXPECT_EQ(controller.state(), (CounterState{5, "now"}));
    EXPECT_EQ(spy.count(), 3);
}

TEST(StateControllerTest, AHandlerFailureIsCaught) {
    CounterController controller;
    EXPECT_NO_THROW(controller.add(Fail{}));
    controller.add(Set{1});
    EXPECT_EQ(controller.state().value, 1);
}

} // namespace
} // namespace hc
