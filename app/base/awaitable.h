#pragma once
// What a co_await on a value works with: its awaiter (through operator co_await where it has one) and
// the type the await produces.
#include <type_traits>
#include <utility>

namespace hc::detail {

template <class Awaitable> decltype(auto) awaiterOf(Awaitable&& awaitable) {
    if constexpr (requires { std::forward<Awaitable>(awaitable).operator co_await(); }) {
        return std::forward<Awaitable>(awaitable).operator co_await();
    } else if constexpr (requires { operator co_await(std::forward<Awaitable>(awaitable)); }) {
        return operator co_await(std::forward<Awaitable>(awaitable));
    } else {
        return std::forward<Awaitable>(awaitable);
    }
}

template <class Awaitable>
using AwaitedType = std::remove_cvref_t<decltype(awaiterOf(std::declval<Awaitable>()).await_resume())>;

} // namespace hc::detail
