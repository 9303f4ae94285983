/*
 * Converts force values between a display unit and one of two base units, kilograms or newtons.
 * Each base has a From and a To function whose branches mirror one another, so with a nonzero
 * gravity a value taken there and back matches apart from floating-point rounding. The two
 * functions at the end just pick a pair by gauge generation. Nothing is stored between calls.
 */
#include "app/drivers/force_conversions.h"

#include <cmath>

namespace hc {
namespace {

// Example: 9.80662 becomes 9.8066. A gravity of 0 stays 0, and the branches that divide by it then
// give no finite result.
double roundedGravity(double gravity) {
    return std::round(gravity * 10000.0) / 10000.0;
}

constexpr double kPoundsPerKg = 2.20462;
// One factor each way, so that a limit read and written back is the same float.
constexpr double kPoundsPerNewton = 0.224809;

} // namespace

double convertForceFromKg(std::string_view unit, double v, double gravity) {
    const double g = roundedGravity(gravity);
    if (unit == "t")
        return v / 1000;
    if (unit == "lb")
        return v * kPoundsPerKg;
    if (unit == "N")
        return v * g;
    if (unit == "kN")
        return v * g / 1000;
    if (unit == "g")
        return v * 1000;
    // "kg" has no branch because the value is already in kilograms.
    return v;
}

double convertForceToKg(std::string_view unit, double v, double gravity) {
    const double g = roundedGravity(gravity);
    if (unit == "t")
        return v * 1000;
    if (unit == "lb")
        return v / kPoundsPerKg;
    if (unit == "N")
        return v / g;
    // Example: 2 kN at gravity 9.81 is 2 / 9.81 * 1000, about 203.87 kg.
    if (unit == "kN")
        return v / g * 1000;
    if (unit == "g")
        return v / 1000;
    return v;
}

double convertForceFromNewton(std::string_view unit, double v, double gravity) {
    const double g = roundedGravity(gravity);
    if (unit == "t")
        return v / (g * 1000);
    // Pounds use a fixed factor and ignore the gravity: 100 N is 22.4809 lb anywhere.
    if (unit == "lb")
        return v * kPoundsPerNewton;
    if (unit == "N")
        return v;
    if (unit == "kN")
        return v / 1000;
    if (unit == "g")
        return v * 1000 / g;
    if (unit == "kg")
        return v / g;
    return v;
}

double convertForceToNewton(std::string_view unit, double v, double gravity) {
    const double g = roundedGravity(gravity);
    if (unit == "t")
        return v * g * 1000;
    if (unit == "lb")
        return v / kPoundsPerNewton;
    if (unit == "N")
        return v;
    if (unit == "kN")
        return v * 1000;
    if (unit == "g")
        return v / 1000 * g;
    if (unit == "kg")
        return v * g;
    return v;
}

} // namespace hc

namespace hc {

double convertForceToBase(bool firstGeneration, std::string_view unit, double v, double gravity) {
    return firstGeneration ? convertForceToKg(unit, v, gravity) : convertForceToNewton(unit, v, gravity);
}

double convertForceFromBase(bool firstGeneration, std::string_view unit, double v, double gravity) {
    return firstGeneration ? convertForceFromKg(unit, v, gravity) : convertForceFromNewton(unit, v, gravity);
}

} // namespace hc
