#pragma once
// Enumerations with a name table: every value has a name used unchanged (stored, logged, put into
// file names), a position in declared order and a text form "Enum.value".
//
// Declare with HC_ENUM(Name, a, b, c) inside any namespace; name(), textForm(), position() and
// enumFromName<E>() find the table by argument-dependent lookup.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/errors.h"

namespace hc {

class EnumNames {
public:
    EnumNames(std::string_view typeName, std::string_view commaSeparatedValues);
    const std::string& typeName() const { return m_typeName; }
    const std::vector<std::string>& names() const { return m_names; }
    const std::string& at(int index) const;
    std::optional<int> indexOf(std::string_view name) const;

private:
    std::string m_typeName;
    std::vector<std::string> m_names;
};

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires(E e) {
    { hcEnumNames(e) } -> std::same_as<const EnumNames&>;
};

template <NamedEnum E>
const EnumNames& enumNames() {
    return hcEnumNames(E{});
}

template <NamedEnum E>
const std::string& name(E value) {
    return hcEnumNames(value).at(static_cast<int>(value));
}

template <NamedEnum E>
int position(E value) {
    return static_cast<int>(value);
}

template <NamedEnum E>
std::string textForm(E value) {
    const auto& table = hcEnumNames(value);
    return table.typeName() + "." + table.at(static_cast<int>(value));
}

template <NamedEnum E>
std::optional<E> enumFromName(std::string_view valueName) {
    auto index = enumNames<E>().indexOf(valueName);
    if (!index) {
        return std::nullopt;
    }
    return static_cast<E>(*index);
}

template <NamedEnum E>
std::optional<E> enumFromPosition(int index) {
    if (index < 0 || index >= static_cast<int>(enumNames<E>().names().size())) {
        return std::nullopt;
    }
    return static_cast<E>(index);
}

template <NamedEnum E>
std::vector<E> enumValues() {
    std::vector<E> values;
    for (std::size_t i = 0; i < enumNames<E>().names().size(); ++i) {
        values.push_back(static_cast<E>(i));
    }
    return values;
}

} // namespace hc

#define HC_ENUM(Name, ...)                                                                                   \
    enum class Name { __VA_ARGS__ };                                                                         \
    inline const ::hc::EnumNames& hcEnumNames(Name) {                                                        \
        static const ::hc::EnumNames table(#Name, #__VA_ARGS__);                                             \
        return table;                                                                                        \
    }
