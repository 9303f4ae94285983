#pragma once
// What the fuzz targets share: the event loop and a private folder, a check that stops the run with
// its reason, running a task to its end under virtual time, and a cursor over the input bytes.
#include <QCoro/QCoroTask>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/base/byte_io.h"

namespace hc::fuzz {

// Creates the application object and the folder once per process; every target calls it first.
void initialise();
// A folder of this process, removed at exit.
const std::filesystem::path& scratchFolder();

// Stops the run (a finding) with the reason when the property does not hold.
void require(bool holds, std::string_view property, std::string_view detail = {});

// Runs the task to its end on the event loop, moving virtual time on whenever nothing else is left to
// do, so the instruments' waits and the application's delays cost nothing. A task that cannot end is a
// finding.
void runToEnd(QCoro::Task<> task);

// The text form of a failure, as the log shows it.
std::string describeFailure(const std::exception& e);

// The result of an operation, or the text form of its failure.
template <class T> struct Outcome {
    std::optional<T> value;
    std::string failure;
};

template <class T, class F> Outcome<T> outcomeOf(F&& call) {
    try {
        return {call(), {}};
    } catch (const std::exception& e) {
        return {std::nullopt, describeFailure(e)};
    }
}

// Takes the input apart front to back; reads past the end give zeros and empty pieces.
class InputReader {
public:
    InputReader(const std::uint8_t* data, std::size_t size) : m_data(data, size) {}
    std::uint8_t byte();
    std::uint16_t u16();
    // The next `count` bytes (fewer at the end).
    Bytes take(std::size_t count);
    Bytes rest();
    std::size_t remaining() const { return m_data.size() - m_pos; }

private:
    std::span<const std::uint8_t> m_data;
    std::size_t m_pos = 0;
};

} // namespace hc::fuzz
