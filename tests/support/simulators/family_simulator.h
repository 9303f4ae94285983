#pragma once
// Common ground of the family simulators: the identity an instrument answers, and per-command fault
// injection (silence, an error answer, a reply cut short on the line). Codes are written here from the
// wire description, never taken from the application's tables.
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/instrument_simulator.h"

namespace hc::test {

// What the instrument says about itself; each family puts it on the wire in its own form.
struct SimulatedIdentity {
    Bytes firmware = {1, 2, 3};
    Bytes serial = {0, 0, 0, 0, 0, 0, 0, 0, 4, 2};
    std::string name;
};

// An instrument of the search tests: firmware 2.10.3 and a serial number ending in `lastSerialDigit`,
// so two of one kind are told apart.
inline SimulatedIdentity searchIdentity(std::string name, std::uint8_t lastSerialDigit) {
    return {{2, 10, 3}, {0, 0, 0, 0, 0, 0, 0, 0, 1, lastSerialDigit}, std::move(name)};
}

enum class Fault {
    none,
    noReply,    // the instrument stays silent
    errorFrame, // it answers with its family's error form
    shortReply, // the reply stops before its declared end
};

class FamilySimulator : public InstrumentSimulator {
public:
    // Sets (or clears with Fault::none) the fault of one command code; `errorCode` is what an error
    // answer carries.
    void setFault(Bytes code, Fault fault, std::uint8_t errorCode = 0x01);
    Fault faultOf(const Bytes& code) const;
    std::uint8_t errorCodeOf(const Bytes& code) const;

    // Bytes removed from the end of a reply cut short.
    static constexpr std::size_t kCutBytes = 3;

protected:
    // Registers a two-frame command (two-byte code, 4-byte length field) whose data the function gives,
    // with the fault handling applied.
    void onTwoFrame(Bytes code, std::function<Bytes(const Request&)> data);
    // Connect, eject and the bootloader jump, with the shared codes every family answers.
    void addSharedConnectionCommands();
    static Bytes cut(Bytes reply);

private:
    struct FaultSetting {
        Fault fault = Fault::none;
        std::uint8_t errorCode = 0x01;
    };
    mutable std::mutex m_faultMutex;
    std::map<Bytes, FaultSetting> m_faults;
};

// Four little-endian single-precision floats per value, appended.
void appendFloats(Bytes& out, const std::vector<double>& values);

} // namespace hc::test
