#pragma once
// Hashing of value classes from their compared-field list. Equality is the defaulted operator== of
// each struct (its field list, exact class by static type); classes with a hierarchy compare their
// dynamic type first. Values expose `fields()` returning a tuple of their compared fields.
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace hc {

inline void hashCombine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <class T>
std::size_t hashValue(const T& value);

namespace detail {
template <class T>
concept HasFields = requires(const T& v) { v.fields(); };
template <class T>
concept StdHashable = requires(const T& v) { std::hash<T>{}(v); };
} // namespace detail

template <class T>
std::size_t hashValue(const std::vector<T>& list) {
    std::size_t seed = list.size();
    for (const auto& item : list) {
        hashCombine(seed, hashValue(item));
    }
    return seed;
}

template <class T>
std::size_t hashValue(const std::optional<T>& value) {
    return value ? hashValue(*value) + 1 : 0;
}

template <class K, class V>
std::size_t hashValue(const std::map<K, V>& map) {
    std::size_t seed = map.size();
    for (const auto& [key, item] : map) {
        hashCombine(seed, hashValue(key));
        hashCombine(seed, hashValue(item));
    }
    return seed;
}

template <class T>
std::size_t hashValue(const std::set<T>& set) {
    std::size_t seed = set.size();
    for (const auto& item : set) {
        hashCombine(seed, hashValue(item));
    }
    return seed;
}

template <class T>
std::size_t hashValue(const T& value) {
    if constexpr (detail::HasFields<T>) {
        std::size_t seed = 0;
        std::apply([&](const auto&... field) { (hashCombine(seed, hashValue(field)), ...); }, value.fields());
        return seed;
    } else if constexpr (std::is_enum_v<T>) {
        return std::hash<std::underlying_type_t<T>>{}(static_cast<std::underlying_type_t<T>>(value));
    } else {
        return std::hash<T>{}(value);
    }
}

// Hasher for unordered containers keyed by value classes.
struct ValueHash {
    template <class T>
    std::size_t operator()(const T& value) const {
        return hashValue(value);
    }
};

} // namespace hc
