/*
 * Builds an enum's name table from its comma-separated value list and looks names up by index and
 * back. A name's index equals its enumerator's value as long as the list sets no explicit values.
 */
#include "app/base/enum_names.h"

#include <cctype>

namespace hc {

EnumNames::EnumNames(std::string_view typeName, std::string_view values) : m_typeName(typeName) {
    std::string current;
    for (char c : values) {
        if (c == ',') {
            m_names.push_back(current);
            current.clear();
        } else if (!std::isspace(static_cast<unsigned char>(c))) {
            current.push_back(c);
        }
    }
    // No comma follows the last name, so it is stored here: "a, b" gives "a" at the comma and "b"
    // now. An empty list or a trailing comma adds nothing.
    if (!current.empty()) {
        m_names.push_back(current);
    }
}

const std::string& EnumNames::at(int index) const {
    if (index < 0 || index >= static_cast<int>(m_names.size())) {
        throw RangeError("Invalid value " + std::to_string(index) + " of " + m_typeName);
    }
    return m_names[static_cast<std::size_t>(index)];
}

std::optional<int> EnumNames::indexOf(std::string_view name) const {
    for (std::size_t i = 0; i < m_names.size(); ++i) {
        if (m_names[i] == name) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

} // namespace hc
