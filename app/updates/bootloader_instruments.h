#pragma once
// The instruments this program sent to their bootloader for a flash that has not succeeded yet, kept in
// the configuration folder so that a Search, also after a restart, lists an instrument that waits there
// (it is no connected instrument any more) and the program knows which of them were erased.
#include <cstdint>
#include <string>
#include <vector>

#include "app/protocol/device_model.h"

namespace hc {

// The file's name in the configuration folder.
inline constexpr const char* kBootloaderInstrumentsFileName = "instruments_in_bootloader.json";

struct BootloaderInstrument {
    DeviceModel device;
    // The USB ids its bootloader shows (the flashed file's suffix; 0xFFFF: any).
    std::uint16_t idVendor = 0xFFFF;
    std::uint16_t idProduct = 0xFFFF;
    // Its flash was erased: it holds no working firmware until a flash succeeds.
    bool erased = false;

    bool operator==(const BootloaderInstrument&) const = default;
};

// The kept list; none when there is no file. An unreadable file is logged and counts as none.
std::vector<BootloaderInstrument> readBootloaderInstruments();
// Replaces the kept list (an empty one removes the file); a failed write is logged.
void writeBootloaderInstruments(const std::vector<BootloaderInstrument>& instruments);

} // namespace hc
