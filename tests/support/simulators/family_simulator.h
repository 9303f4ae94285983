#pragma once
// Common ground of the family simulators: the identity an instrument answers, and per-command fault
// injection (silence, an error answer, a reply cut short on the line). Codes are written here from the
// wire description, never taken from the application's tables.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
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

// One record an instrument holds: the bytes of its list entry and of its download, and for the data
// logger the file name (its start time, six bytes from 1900).
struct StoredRecord {
    Bytes listEntry;
    Bytes data;
    Bytes fileName;
};

enum class Fault {
    none,
    noReply,    // the instrument stays silent
    errorFrame, // it answers with its family's error form
    shortReply, // the reply stops before its declared end
};

// Which codes the general settings answer under: the shared ones, or the cable tester's own.
enum class GeneralCodes { shared, cableTester };

// One setting the instrument keeps: read under one code, written under another (none for a read-only
// one), each with the frame type it expects. A written value travels after the frame, not counted by
// the length field, unless `writeCounted`.
struct StoredSetting {
    Bytes readCode;
    Bytes writeCode;
    Bytes initial;
    std::uint8_t readType = 0x07;
    std::uint8_t writeType = 0x07;
    bool writeCounted = false;
};

class FamilySimulator : public InstrumentSimulator {
public:
    // Sets (or clears with Fault::none) the fault of one command code; `errorCode` is what an error
    // answer carries.
    void setFault(Bytes code, Fault fault, std::uint8_t errorCode = 0x01);
    Fault faultOf(const Bytes& code) const;
    std::uint8_t errorCodeOf(const Bytes& code) const;

    // What a kept setting holds now, by its read code (empty for none).
    Bytes setting(const Bytes& readCode) const;
    void setSetting(const Bytes& readCode, Bytes value);

    // The logger status byte (any byte, the negative error states FD to FF included).
    void setLoggerStatus(std::uint8_t status);
    std::uint8_t loggerStatus() const;
    static constexpr std::uint8_t kLoggerReady = 0;
    static constexpr std::uint8_t kLoggerRunning = 2;
    static constexpr std::uint8_t kLoggerStopped = 3;

    // The records held, in list order; a removal closes the gap, so the positions behind it move up.
    void setRecords(std::vector<StoredRecord> records);
    std::vector<StoredRecord> records() const;

    // Bytes removed from the end of a reply cut short.
    static constexpr std::size_t kCutBytes = 3;
    // What the instrument answers to a frame of the wrong type, or a write of the wrong size.
    static constexpr std::uint8_t kFunctionCodeInvalid = 0x03;
    static constexpr std::uint8_t kGeneralError = 0x01;

    // Codes of the general settings, from the wire description.
    static constexpr std::uint8_t kSharedSettingsGroup = 0x01;
    static constexpr std::uint8_t kCableSettingsGroup = 0x08;
    static inline const Bytes kSharedClockRead = {0x01, 0x0A};
    static inline const Bytes kCableClockRead = {0x02, 0x01};

protected:
    // What a two-frame command answers: its data, or an error frame with the code.
    struct Answer {
        Bytes data;
        std::optional<std::uint8_t> error;
    };
    // Registers a two-frame command (two-byte code, 4-byte length field) whose data the function gives,
    // with the fault handling applied.
    void onTwoFrame(Bytes code, std::function<Bytes(const Request&)> data);
    void onTwoFrameAnswer(Bytes code, std::function<Answer(const Request&)> answer);
    // Connect, eject and the bootloader jump, with the shared codes every family answers.
    void addSharedConnectionCommands();
    // Settings kept between requests: a read answers the value held, a write of the right size and
    // type replaces it and answers one status byte; `resetCode` (when given) restores every initial
    // value.
    void keepSettings(const std::vector<StoredSetting>& settings, Bytes resetCode = {});
    // The instrument's own logger under a group (05 shared, 08 the flow meter's): start and stop time
    // (written x1 / x3, read x2 / x4, six bytes from 2000), sampling and time interval (x5 / x7 written,
    // x6 / x8 read, eight bytes), start and stop mode (x9 / xB written, xA / xC read), start (xD) and
    // stop (xE), which answer the new status, and the status read (xF).
    void addDataLogger(std::uint8_t group);
    // The record memory of the two-frame families: the list (02 01, type 02: every list entry in turn),
    // a record's download (02 02, type 02, its position as the one counted byte), its removal (02 03,
    // type D0, likewise) and clearing the memory (`deleteAllCode`, 02 04 or the cable tester's 07 04).
    void addRecordMemory(Bytes deleteAllCode = {0x02, 0x04});
    void addRecordClearing(Bytes deleteAllCode);
    // Clock, formats, separator, brightness, timers and language, with their reset.
    void addGeneralSettings(GeneralCodes codes);
    static Bytes cut(Bytes reply);

private:
    struct FaultSetting {
        Fault fault = Fault::none;
        std::uint8_t errorCode = 0x01;
    };
    mutable std::mutex m_faultMutex;
    std::map<Bytes, FaultSetting> m_faults;
    mutable std::mutex m_settingMutex;
    std::map<Bytes, Bytes> m_settings;
    std::map<Bytes, Bytes> m_initialSettings;
    std::atomic<std::uint8_t> m_loggerStatus{kLoggerReady};

protected:
    mutable std::mutex m_recordMutex;
    std::vector<StoredRecord> m_records;
};

// Four little-endian single-precision floats per value, appended.
void appendFloats(Bytes& out, const std::vector<double>& values);
// One value as those four bytes, and back (0 for anything but four bytes).
Bytes floatBytes(double value);
double floatOf(const Bytes& bytes);

} // namespace hc::test
