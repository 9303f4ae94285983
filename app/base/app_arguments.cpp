/*
 * Holds one process-wide list, empty until set; setting replaces it whole, and readers get a
 * reference to it.
 */
#include "app/base/app_arguments.h"

namespace hc {
namespace {
std::vector<std::string>& arguments() {
    static std::vector<std::string> list;
    return list;
}
} // namespace

const std::vector<std::string>& appArguments() {
    return arguments();
}

void setAppArguments(std::vector<std::string> list) {
    arguments() = std::move(list);
}

} // namespace hc
