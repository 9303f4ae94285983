#pragma once
// The text form of a list as the log lines write it: "[a, b, c]".
#include <QString>
#include <string>
#include <vector>

namespace hc {

template <class Range, class Format> std::string bracketedList(const Range& items, Format format) {
    std::string text = "[";
    bool first = true;
    for (const auto& item : items) {
        if (!first) {
            text += ", ";
        }
        first = false;
        text += format(item);
    }
    text += ']';
    return text;
}

// Numbers in the toolkit's shortest form ("[1.5, -12.75, nan]"), as the live-read log lines show them.
inline std::string numberList(const std::vector<double>& values) {
    return bracketedList(values, [](double value) { return QString::number(value).toStdString(); });
}

} // namespace hc
