/*
 * Gives the fuzz targets one process-wide set-up and the helpers that judge a run. initialise
 * installs a virtual scheduler, and runToEnd drives a coroutine by turns of event processing and
 * steps of that scheduler's clock, so initialise has to come first. A broken property goes through
 * require, which prints to stderr and aborts, so a fuzzing engine sees it as a crash. InputReader
 * cuts the input from front to back with one shared position.
 */
#include "tests/fuzz/fuzz_support.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/base/errors.h"
#include "app/base/scheduler.h"

namespace hc::fuzz {
namespace {

std::shared_ptr<VirtualScheduler>& virtualScheduler() {
    static std::shared_ptr<VirtualScheduler> scheduler;
    return scheduler;
}

// The longest virtual time an operation may take before it counts as never ending.
constexpr int kVirtualSteps = 600;
constexpr Millis kVirtualStep{1000};

} // namespace

void initialise() {
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // QCoreApplication keeps references to argc and argv, so they are static like the application
    // itself.
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    virtualScheduler() = std::make_shared<VirtualScheduler>();
    Scheduler::setInstance(virtualScheduler());
    scratchFolder();
}

const std::filesystem::path& scratchFolder() {
    static QTemporaryDir folder;
    static const std::filesystem::path path = folder.path().toStdString();
    return path;
}

void require(bool holds, std::string_view property, std::string_view detail) {
    if (holds) {
        return;
    }
    std::fprintf(stderr, "fuzz property broken: %.*s\n", static_cast<int>(property.size()), property.data());
    if (!detail.empty()) {
        std::fprintf(stderr, "  %.*s\n", static_cast<int>(detail.size()), detail.data());
    }
    std::abort();
}

std::string describeFailure(const std::exception& e) {
    return describe(e);
}

void runToEnd(QCoro::Task<> task) {
    bool finished = false;
    // The task moves into this coroutine's own frame, while done refers to the caller's local,
    // which outlives the loop below.
    auto wrapper = [](QCoro::Task<> inner, bool& done) -> QCoro::Task<> {
        co_await std::move(inner);
        done = true;
    };
    auto running = wrapper(std::move(task), finished);
    // Step 600 is included so that events are still handled once 600 steps of 1000 ms have passed.
    for (int step = 0; !finished && step <= kVirtualSteps; ++step) {
        // Events may post further events; a few passes settle them before time moves on.
        for (int pass = 0; pass < 8 && !finished; ++pass) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        if (!finished) {
            virtualScheduler()->advance(kVirtualStep);
        }
    }
    require(finished, "an operation ends within ten minutes of virtual time");
}

std::uint8_t InputReader::byte() {
    return m_pos < m_data.size() ? m_data[m_pos++] : 0;
}

std::uint16_t InputReader::u16() {
    const std::uint16_t low = byte();
    // Low byte first: 0x34 then 0x12 gives 0x1234, and a lone last 0x34 gives 0x0034.
    return static_cast<std::uint16_t>(low | (byte() << 8));
}

Bytes InputReader::take(std::size_t count) {
    // Clamped so that m_pos never passes the end: 5 asked with 3 left gives 3.
    const std::size_t n = std::min(count, remaining());
    Bytes piece(m_data.begin() + static_cast<std::ptrdiff_t>(m_pos),
                m_data.begin() + static_cast<std::ptrdiff_t>(m_pos + n));
    m_pos += n;
    return piece;
}

Bytes InputReader::rest() {
    return take(remaining());
}

} // namespace hc::fuzz
