#pragma once
// The text form of what a call throws, to compare with the texts callers log and show.
#include <exception>
#include <string>

#include "app/base/errors.h"

namespace hc::test {

template <class F> std::string failure(F&& run) {
    try {
        run();
    } catch (const std::exception& error) {
        return describe(error);
    }
    return "no failure";
}

} // namespace hc::test
