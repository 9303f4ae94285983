/*
 * Turns a caught, current or captured exception into its log text, with every route ending in the
 * overload that prefers a Failure's own text form.
 */
#include "app/base/errors.h"

namespace hc {

std::string describe(const std::exception& error) {
    if (auto* failure = dynamic_cast<const Failure*>(&error)) {
        return failure->textForm();
    }
    return error.what();
}

std::string describeCurrentException() {
    try {
        // Needs an exception being handled; without one, this ends the program.
        throw;
    } catch (const std::exception& e) {
        return describe(e);
    } catch (...) {
        return "Unknown error";
    }
}

std::string describe(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (...) {
        return describeCurrentException();
    }
}

} // namespace hc
