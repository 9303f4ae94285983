#pragma once
// Hashing of value classes from their compared-field list. Equality is the defaulted operator== of
// each struct (its field list, exact class by static type); classes with a hierarchy compare their
// dynamic type first. Values expose `fields()` returning a tuple of their compared fields.
// A plain struct's `fields()` (written with `tieFields`) names every field: the build fails otherwise
// ("N names provided for structured binding ... decomposes into M elements"), so the list cannot drift
// from the defaulted operator==. A struct that leaves fields out on purpose says how many in
// `static constexpr std::size_t kUncomparedFields`. Classes with private members are not checked.
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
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

template <class T> constexpr std::size_t uncomparedFields() {
    if constexpr (requires { T::kUncomparedFields; }) {
        return T::kUncomparedFields;
    } else {
        return 0;
    }
}

// Binds the struct to exactly N names; the compiler refuses when the struct has another number of fields.
template <class T, std::size_t N> void bindFields([[maybe_unused]] const T& value) {
    static_assert(N <= 16, "bindFields handles up to 16 fields");
#define HC_BIND_FIELDS(n, ...)                                                                               \
    if constexpr (N == n) {                                                                                  \
        [[maybe_unused]] const auto& [__VA_ARGS__] = value;                                                  \
    }
    HC_BIND_FIELDS(1, f1)
    HC_BIND_FIELDS(2, f1, f2)
    HC_BIND_FIELDS(3, f1, f2, f3)
    HC_BIND_FIELDS(4, f1, f2, f3, f4)
    HC_BIND_FIELDS(5, f1, f2, f3, f4, f5)
    HC_BIND_FIELDS(6, f1, f2, f3, f4, f5, f6)
    HC_BIND_FIELDS(7, f1, f2, f3, f4, f5, f6, f7)
    HC_BIND_FIELDS(8, f1, f2, f3, f4, f5, f6, f7, f8)
    HC_BIND_FIELDS(9, f1, f2, f3, f4, f5, f6, f7, f8, f9)
    HC_BIND_FIELDS(10, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10)
    HC_BIND_FIELDS(11, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11)
    HC_BIND_FIELDS(12, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12)
    HC_BIND_FIELDS(13, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13)
    HC_BIND_FIELDS(14, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14)
    HC_BIND_FIELDS(15, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15)
    HC_BIND_FIELDS(16, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16)
#undef HC_BIND_FIELDS
}

// Compile-time check that a plain struct's field list of N names covers all its fields.
template <class T, std::size_t N> void checkFieldCount(const T& value) {
    if constexpr (std::is_aggregate_v<T> && N + uncomparedFields<T>() > 0) {
        bindFields<T, N + uncomparedFields<T>()>(value);
    }
}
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
        detail::checkFieldCount<T, std::tuple_size_v<decltype(value.fields())>>(value);
        std::size_t seed = 0;
        std::apply([&](const auto&... field) { (hashCombine(seed, hashValue(field)), ...); }, value.fields());
        return seed;
    } else if constexpr (std::is_enum_v<T>) {
        return std::hash<std::underlying_type_t<T>>{}(static_cast<std::underlying_type_t<T>>(value));
    } else {
        return std::hash<T>{}(value);
    }
}

// The body of a value's `fields()`: `auto fields() const { return tieFields(*this, a, b); }`. Refuses to
// compile when a plain struct has fields the list does not name (see above).
template <class T, class... Field> auto tieFields(const T& self, const Field&... fields) {
    detail::checkFieldCount<T, sizeof...(Field)>(self);
    return std::tie(fields...);
}

// Hasher for unordered containers keyed by value classes.
struct ValueHash {
    template <class T>
    std::size_t operator()(const T& value) const {
        return hashValue(value);
    }
};

} // namespace hc
