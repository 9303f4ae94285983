/*
 * Helpers for tests that drive one Qt event loop, often on a clock that moves only when told to.
 * Waiting comes down to spinUntil, which turns the loop until a condition holds; advanceUntil
 * builds on it by passing an idle step that moves the virtual clock. A wait made by fakeDelay also
 * enters a process-wide list of loose ends, which the test listener ends after each test so that
 * no task waits on into the next. That list has no lock, so it belongs to one thread.
 */
#include "tests/support/test_helpers.h"

#include <QEventLoop>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <unistd.h>

#include "app/base/completion.h"

namespace hc::test {

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    m_path = std::filesystem::temp_directory_path() /
             ("hc-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // Process ids come round again, so a killed run may have left a folder of this name; its files
    // must not turn up in a fresh one.
    std::filesystem::remove_all(m_path);
    std::filesystem::create_directories(m_path);
}

TempDir::~TempDir() {
    // With an error code a failed removal is ignored; the throwing overload would end the process
    // from a destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

namespace {

struct LooseEnd {
    std::function<void()> end;
    std::function<bool()> pending;
};

std::vector<LooseEnd>& looseEnds() {
    static std::vector<LooseEnd> ends;
    return ends;
}

// The list is swept of settled ends once it has doubled since the last sweep, so a long run (a soak over
// hours of reads) holds about as many as are still open.
std::size_t& nextSweep() {
    static std::size_t at = 64;
    return at;
}

} // namespace

void endAtTestEnd(std::function<void()> end, std::function<bool()> pending) {
    auto& ends = looseEnds();
    if (ends.size() >= nextSweep()) {
        // An end without `pending` counts as open and stays until the test ends.
        std::erase_if(ends, [](const LooseEnd& e) { return e.pending && !e.pending(); });
        // With 10 ends left the next sweep comes at 64, with 50 left at 100.
        nextSweep() = std::max<std::size_t>(64, 2 * ends.size());
    }
    ends.push_back({std::move(end), std::move(pending)});
}

void endLooseEnds() {
    // Ending one may leave another; each runs once.
    while (!looseEnds().empty()) {
        // Taken out of the list first, since an end that registers another would otherwise grow
        // the vector being walked.
        auto ends = std::move(looseEnds());
        looseEnds().clear();
        for (auto& end : ends) {
            end.end();
        }
    }
}

void endLooseEndsAfterEachTest() {
    class Listener : public testing::EmptyTestEventListener {
        void OnTestEnd(const testing::TestInfo&) override { endLooseEnds(); }
    };
    // The listener list takes ownership and deletes it.
    testing::UnitTest::GetInstance()->listeners().Append(new Listener);
}

QCoro::Task<> fakeDelay(Millis duration) {
    Completion<> done;
    endAtTestEnd([done] { done.fail(std::make_exception_ptr(std::runtime_error("The test ended first"))); });
    auto waiting = done.wait(duration, Outcome<>());
    co_await std::move(waiting);
}

VirtualTime::VirtualTime() : m_scheduler(std::make_shared<VirtualScheduler>()) {
    Scheduler::setInstance(m_scheduler);
}

VirtualTime::~VirtualTime() {
    Scheduler::setInstance(nullptr);
}

bool spinUntil(const std::function<bool()>& done, Millis limit, const std::function<void()>& idle) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        // Checked after the condition, so one that already holds succeeds even with a limit of
        // zero.
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        if (idle) {
            // Posted events first, so that only a loop with nothing left to do moves on.
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            // Those events may have met the condition; the clock must then not move past that
            // moment.
            if (!done()) {
                idle();
            }
        } else {
            // The 10 ms cap brings control back to the condition and the deadline even while
            // events keep coming.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }
    return true;
}

void passVirtualTime(VirtualTime& time, Millis span) {
    for (Millis passed{0}; passed < span; passed += Millis(1)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        time.advance(Millis(1));
    }
    // Handles what the last step posted, which the loop itself leaves waiting.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool advanceUntil(const std::function<bool()>& done, VirtualTime& time, Millis virtualLimit,
                  Millis realLimit) {
    // Fixed once, in virtual time: called at 500 ms with a limit of 200, the clock stops at 700.
    const auto end = time.scheduler().now() + virtualLimit;
    return spinUntil(done, realLimit, [&] {
        if (time.scheduler().now() < end) {
            time.advance(Millis(1));
        } else {
            // The virtual limit is reached: only work of other threads can still make the condition hold.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    });
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    // A file that cannot be opened gives an empty string, like an empty file.
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0) {
        throw std::runtime_error("getrlimit failed");
    }
    m_previous = limit.rlim_cur;
    // Ignored before the limit drops, because the signal's default action ends the process.
    m_previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit changes; the hard one stays, so the destructor may raise it again
    // without privileges.
    limit.rlim_cur = bytes;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        // The destructor does not run after a throwing constructor, so the handler is put back
        // here.
        std::signal(SIGXFSZ, m_previousSignal);
        throw std::runtime_error("setrlimit failed");
    }
}

FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = m_previous;
    setrlimit(RLIMIT_FSIZE, &limit);
    // Last, once the old limit is back, so no write meets the lowered limit with the signal
    // active.
    std::signal(SIGXFSZ, m_previousSignal);
}

std::string widgetPath(const QWidget* widget) {
    std::string text;
    for (int level = 0; widget != nullptr && level < 4; ++level, widget = widget->parentWidget()) {
        text += (text.empty() ? "" : " < ") + std::string(widget->metaObject()->className());
        if (!widget->objectName().isEmpty()) {
            text += "#" + widget->objectName().toStdString();
        }
    }
    return text.empty() ? "nothing" : text;
}

} // namespace hc::test
