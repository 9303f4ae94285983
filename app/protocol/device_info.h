#pragma once
// The identification an instrument answers: firmware version text, model display name, serial number.
#include <string>
#include <tuple>

#include "app/base/value.h"

namespace hc {

// All three texts start empty; a driver treats its identification as cached once `name` is set.
struct DeviceInfo {
    std::string firmware;
    std::string name;
    std::string serialNumber;

    auto fields() const { return tieFields(*this, firmware, name, serialNumber); }
    bool operator==(const DeviceInfo&) const = default;
    // name "=[sn=" serialNumber " fw=" firmware "]".
    std::string textForm() const { return name + "=[sn=" + serialNumber + " fw=" + firmware + "]"; }
};

} // namespace hc
