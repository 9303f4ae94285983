#include "tests/support/test_helpers.h"

#include <QEventLoop>
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace hc::test {

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    m_path = std::filesystem::temp_directory_path() /
             ("hc-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(m_path);
    std::filesystem::create_directories(m_path);
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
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
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        if (idle) {
            // Posted events first, so that only a loop with nothing left to do moves on.
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (!done()) {
                idle();
            }
        } else {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }
    return true;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

} // namespace hc::test
