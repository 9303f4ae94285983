#pragma once
// The multi-sensor data logger ("Norvell-Moro 6" / "Norvell-Moro 8") on the wire: packet requests with
// one-byte codes and a 1-byte length field, packet replies (length, request id | 40, status, data,
// trailer 00); connect, eject and the bootloader jump take the shared two-frame commands.
#include <array>

#include "tests/support/simulators/family_simulator.h"

namespace hc::test {

class DataLoggerSimulator : public FamilySimulator {
public:
    // Packet codes.
    static inline const Bytes kIdentification = {0x80};
    static inline const Bytes kFirmware = {0x88};
    static inline const Bytes kLoggerType = {0x90};
    static inline const Bytes kDisplayAllData = {0x8E};

    // A type of 2 is the acceleration-only model. The serial number is sent as text.
    DataLoggerSimulator(std::string serialNumber, Bytes firmware, std::uint8_t loggerType);

    // One live reading: four sensors as whole part and ten-thousandths (unused by the
    // acceleration-only model), and three accelerations in 1/256 g.
    struct Reading {
        std::array<std::pair<std::uint32_t, std::uint16_t>, 4> sensors{};
        std::array<std::int16_t, 3> accelerations{};
    };
    void setReading(const Reading& reading);
    // Replaces the live data wholesale.
    void setLiveData(Bytes data);

    static Bytes encodeReading(const Reading& reading);

private:
    void onPacket(Bytes code, std::function<Bytes()> data);

    mutable std::mutex m_mutex;
    Bytes m_identification;
    Bytes m_firmware;
    Bytes m_type;
    Bytes m_live;
};

} // namespace hc::test
