#pragma once
// The vibration meter ("Norvell-Seno 71" / "72") on the wire: one-byte codes behind a 4-byte length
// field (connect 80, identification 81, eject 84); a reply echoes the code in byte 8, carries its data
// and ends in 00. The bootloader jump and the general settings take the shared two-frame commands.
#include "tests/support/simulators/family_simulator.h"

namespace hc::test {

class VibrationMeterSimulator : public FamilySimulator {
public:
    static inline const Bytes kConnect = {0x80};
    static inline const Bytes kIdentification = {0x81};
    static inline const Bytes kEject = {0x84};

    // Model code 2 is the "72"; firmware three bytes; serial nine bytes (the tenth is the trailer 00).
    VibrationMeterSimulator(std::uint8_t modelCode, Bytes firmware, Bytes serial);

private:
    void onVibration(Bytes code, Bytes data);
};

} // namespace hc::test
