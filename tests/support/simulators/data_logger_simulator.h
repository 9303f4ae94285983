#pragma once
// The multi-sensor data logger ("Norvell-Moro 6" / "Norvell-Moro 8") on the wire: packet requests with
// one-byte codes and a 1-byte length field, packet replies (length, request id | 40, status, data,
// trailer 00); connect, eject, the bootloader jump and the general settings take the shared two-frame
// commands. Its clock lives in the device-information block (data bytes 3 to 8, years from 1900) and is
// set by the information write (81) with selector 01. Its records are files named by their start
// time: listed (87: a count word holding the count times ten and ten-byte entries), read (85) and
// deleted (86) by that name, six bytes in a seven-byte payload.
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
    static inline const Bytes kInformationWrite = {0x81};
    static inline const Bytes kFileList = {0x87};
    static inline const Bytes kFileRead = {0x85};
    static inline const Bytes kFileDelete = {0x86};
    static constexpr std::uint8_t kClockSelector = 0x01;
    static constexpr std::uint8_t kFileOpenError = 0x42;
    static constexpr std::uint8_t kSyntaxError = 0x37;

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

    // The clock's six bytes (year - 1900 first).
    Bytes clock() const;
    void setClock(Bytes clock);

private:
    void onPacket(Bytes code, std::function<Bytes()> data);
    // Status and data of an information write.
    std::pair<std::uint8_t, Bytes> writeInformation(const Request& request);

    mutable std::mutex m_mutex;
    Bytes m_identification;
    Bytes m_firmware;
    Bytes m_type;
    Bytes m_live;
};

} // namespace hc::test
