/*
 * Turns strict three-part version text into integers and orders versions by them. The pattern
 * check comes first, so the splitting loop can rely on exactly two dots and non-empty digit runs.
 */
#include "app/base/semantic_version.h"

#include <charconv>
#include <regex>

#include "app/base/errors.h"

namespace hc {

namespace {

int partValue(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return 0;
    }
    return value;
}

} // namespace

SemanticVersion SemanticVersion::parse(std::string_view text) {
    static const std::regex pattern(R"(^\d+\.\d+\.\d+$)");
    if (!std::regex_match(text.begin(), text.end(), pattern)) {
        throw FormatException("Wrong format please follow semantic versioning Major.Minor.Patch");
    }
    SemanticVersion version;
    int* parts[] = {&version.major, &version.minor, &version.patch};
    std::size_t start = 0;
    for (int* part : parts) {
        // For "2.10.3" the parts start at 0, 2 and 5; the last search finds no dot, so the rest of
        // the text is taken.
        const std::size_t dot = text.find('.', start);
        *part =
            partValue(text.substr(start, dot == std::string_view::npos ? text.size() - start : dot - start));
        start = dot + 1;
    }
    return version;
}

// Parts compare as numbers, so 1.10.0 is newer than 1.9.9; equal versions give false.
bool SemanticVersion::isNewerThan(const SemanticVersion& other) const {
    if (major != other.major) {
        return major > other.major;
    }
    if (minor != other.minor) {
        return minor > other.minor;
    }
    return patch > other.patch;
}

std::string SemanticVersion::textForm() const {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

} // namespace hc
