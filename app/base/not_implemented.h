#pragma once
// The default of an operation a component does not support: a finished task that fails with the
// not-implemented failure, so the caller sees it when it awaits, never a hang.
#include <QCoro/QCoroTask>
#include <type_traits>

#include "app/base/errors.h"

namespace hc {

template <class T = void> QCoro::Task<T> notImplementedTask() {
    throw NotImplementedError();
    if constexpr (std::is_void_v<T>) {
        co_return;
    } else {
        co_return T{};
    }
}

} // namespace hc
