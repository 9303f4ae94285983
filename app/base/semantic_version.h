#pragma once
// A Major.Minor.Patch version read from an instrument's or a release's version text.
#include <string>
#include <string_view>

#include "app/base/value.h"

namespace hc {

struct SemanticVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;

    auto fields() const { return tieFields(*this, major, minor, patch); }
    bool operator==(const SemanticVersion&) const = default;

    // The text must be three runs of digits joined by "." and nothing else, else a FormatException
    // "Wrong format please follow semantic versioning Major.Minor.Patch". A part too large for an int
    // reads as 0.
    static SemanticVersion parse(std::string_view text);
    // Greater major, or equal major and greater minor, or both equal and greater patch.
    bool isNewerThan(const SemanticVersion& other) const;
    // "major.minor.patch"
    std::string textForm() const;
};

} // namespace hc
