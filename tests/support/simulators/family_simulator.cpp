/*
 * Supplies the handlers that device simulators have in common: connection commands, stored
 * settings, logging control and record memory, plus conversions between numbers and four-byte
 * floats. A simulator calls the add functions it needs, and each registers handlers that later
 * answer requests from the stored state. Two-frame commands pass through onTwoFrameAnswer, where
 * the faults a test has set take effect. Faults, settings and records each have their own mutex,
 * so tests can change them while requests are answered.
 */
#include "tests/support/simulators/family_simulator.h"

namespace hc::test {

void FamilySimulator::setFault(Bytes code, Fault fault, std::uint8_t errorCode) {
    std::lock_guard lock(m_faultMutex);
    // A fault stays in force for each later request with this code until another call replaces it;
    // setting Fault::none ends it.
    m_faults[std::move(code)] = FaultSetting{fault, errorCode};
}

Fault FamilySimulator::faultOf(const Bytes& code) const {
    std::lock_guard lock(m_faultMutex);
    const auto found = m_faults.find(code);
    return found == m_faults.end() ? Fault::none : found->second.fault;
}

std::uint8_t FamilySimulator::errorCodeOf(const Bytes& code) const {
    std::lock_guard lock(m_faultMutex);
    const auto found = m_faults.find(code);
    return found == m_faults.end() ? 0x01 : found->second.errorCode;
}

Bytes FamilySimulator::cut(Bytes reply) {
    // The size is unsigned, so a reply no longer than the cut becomes empty instead of wrapping
    // round to a huge length.
    reply.resize(reply.size() > kCutBytes ? reply.size() - kCutBytes : 0);
    return reply;
}

void FamilySimulator::onTwoFrame(Bytes code, std::function<Bytes(const Request&)> data) {
    // The empty second member means no error, so a handler registered this way cannot refuse a
    // request itself.
    onTwoFrameAnswer(std::move(code), [data](const Request& request) { return Answer{data(request), {}}; });
}

void FamilySimulator::onTwoFrameAnswer(Bytes code, std::function<Answer(const Request&)> answer) {
    on(kTwoByteCodes, code, [this, code, answer](const Request& request) -> std::optional<Bytes> {
        // With no reply or an error frame the command is not run and the stored state stays as it
        // was. With a short reply it runs in full, and only what is sent back is cut.
        switch (faultOf(code)) {
        case Fault::noReply:
            return std::nullopt;
        case Fault::errorFrame:
            return errorReply(request, errorCodeOf(code));
        case Fault::shortReply:
        case Fault::none:
            break;
        }
        const Answer answered = answer(request);
        Bytes reply =
            answered.error ? errorReply(request, *answered.error) : twoFrameReply(request, answered.data);
        // An error reply is cut as well.
        return faultOf(code) == Fault::shortReply ? cut(std::move(reply)) : reply;
    });
}

Bytes FamilySimulator::setting(const Bytes& readCode) const {
    std::lock_guard lock(m_settingMutex);
    const auto found = m_settings.find(readCode);
    // A copy is returned, so the caller can use the value after the lock is gone; an unknown code
    // gives an empty value.
    return found == m_settings.end() ? Bytes{} : found->second;
}

void FamilySimulator::setSetting(const Bytes& readCode, Bytes value) {
    std::lock_guard lock(m_settingMutex);
    m_settings[readCode] = std::move(value);
}

// Registers a read handler for each setting, a write handler where it has a write code, and one
// reset handler if a reset code is given. Values are stored under the read code, which is how a
// write shows up in the next read.
void FamilySimulator::keepSettings(const std::vector<StoredSetting>& settings, Bytes resetCode) {
    for (const auto& kept : settings) {
        {
            std::lock_guard lock(m_settingMutex);
            m_settings[kept.readCode] = kept.initial;
            m_initialSettings[kept.readCode] = kept.initial;
        }
        // The setting is captured by value because the handler outlives the list it came from.
        onTwoFrameAnswer(kept.readCode, [this, kept](const Request& request) {
            if (request.type != kept.readType || !request.payload.empty() || !request.appended.empty()) {
                return Answer{{}, kFunctionCodeInvalid};
            }
            return Answer{setting(kept.readCode), {}};
        });
        // Without a write code the setting can only be read by the host.
        if (kept.writeCode.empty()) {
            continue;
        }
        onTwoFrameAnswer(kept.writeCode, [this, kept](const Request& request) {
            // A counted write carries its value in the payload, any other in the appended bytes;
            // the place not used must be empty.
            const Bytes& value = kept.writeCounted ? request.payload : request.appended;
            const Bytes& other = kept.writeCounted ? request.appended : request.payload;
            if (request.type != kept.writeType || !other.empty()) {
                return Answer{{}, kFunctionCodeInvalid};
            }
            // The initial value fixes the length: a clock that starts with six bytes refuses five.
            // The bytes themselves are not checked, and a refused write keeps the old value.
            if (value.size() != kept.initial.size()) {
                return Answer{{}, kGeneralError};
            }
            setSetting(kept.readCode, value);
            return Answer{{0x00}, {}};
        });
    }
    if (!resetCode.empty()) {
        onTwoFrame(resetCode, [this](const Request&) {
            std::lock_guard lock(m_settingMutex);
            // This map gathers the settings of each keepSettings call, so a reset also restores
            // those kept by other calls, such as the data logger's next to the general ones.
            for (const auto& [code, initial] : m_initialSettings) {
                m_settings[code] = initial;
            }
            return Bytes{0x00};
        });
    }
}

void FamilySimulator::addGeneralSettings(GeneralCodes codes) {
    const bool shared = codes == GeneralCodes::shared;
    const std::uint8_t group = shared ? kSharedSettingsGroup : kCableSettingsGroup;
    // Read and write code of each one-byte setting: shared 01 08 .. 01 19, the cable tester's 08 04 .. 08 13.
    auto pair = [&](std::uint8_t sharedRead, std::uint8_t cableRead, Bytes initial) {
        // The write code is one above the read code: display brightness is read with 01 10 and
        // written with 01 11, or 08 0A and 08 0B on the cable tester.
        const std::uint8_t read = shared ? sharedRead : cableRead;
        return StoredSetting{{group, read}, {group, static_cast<std::uint8_t>(read + 1)}, std::move(initial)};
    };
    const Bytes clockRead = shared ? kSharedClockRead : kCableClockRead;
    // The clock's write code also follows its read code by one.
    const Bytes clockWrite = {clockRead[0], static_cast<std::uint8_t>(clockRead[1] + 1)};
    keepSettings(
        {
            pair(0x08, 0x04, {0x01}),                      // decimal separator: dot
            {clockRead, clockWrite, {24, 1, 1, 12, 0, 0}}, // clock, years from 2000
            pair(0x0C, 0x06, {0x00}),                      // date format
            pair(0x0E, 0x08, {0x00}),                      // time format
            pair(0x10, 0x0A, {80}),                        // display brightness
            pair(0x12, 0x0C, {20}),                        // screensaver brightness
            pair(0x14, 0x0E, {0x00}),                      // screensaver timer
            pair(0x16, 0x10, {0x00}),                      // language
            pair(0x18, 0x12, {0x00}),                      // auto power-off timer
        },
        shared ? Bytes{0x01, 0x1D} : Bytes{0x08, 0x01});
}

void FamilySimulator::setLoggerStatus(std::uint8_t status) {
    m_loggerStatus = status;
}

std::uint8_t FamilySimulator::loggerStatus() const {
    return m_loggerStatus;
}

void FamilySimulator::addDataLogger(std::uint8_t group) {
    auto at = [group](std::uint8_t low) { return Bytes{group, low}; };
    // Its eight bytes also fix the length that a write of either interval must have.
    const Bytes interval = {60, 0, 0, 0, 0, 0, 0, 0};
    // Here the write code is one below the read code, the reverse of the general settings: 02
    // reads what 01 writes. No reset code is passed.
    keepSettings({
        {at(0x02), at(0x01), {24, 1, 1, 0, 0, 0}},
        {at(0x04), at(0x03), {24, 1, 2, 0, 0, 0}},
        {at(0x06), at(0x05), interval},
        {at(0x08), at(0x07), interval},
        {at(0x0A), at(0x09), {0x00}},
        {at(0x0C), at(0x0B), {0x00}},
    });
    // Makes a handler that sets the given status and answers with that same byte. The status is
    // captured by value, since the handler runs long after this call.
    const auto run = [this](std::uint8_t status) {
        return [this, status](const Request&) {
            m_loggerStatus = status;
            return Bytes{status};
        };
    };
    onTwoFrame(at(0x0D), run(kLoggerRunning));
    onTwoFrame(at(0x0E), run(kLoggerStopped));
    // Read when the request arrives, so a status set by a test or by the two commands above shows
    // at once.
    onTwoFrame(at(0x0F), [this](const Request&) { return Bytes{m_loggerStatus.load()}; });
}

void FamilySimulator::setRecords(std::vector<StoredRecord> records) {
    std::lock_guard lock(m_recordMutex);
    m_records = std::move(records);
}

std::vector<StoredRecord> FamilySimulator::records() const {
    std::lock_guard lock(m_recordMutex);
    return m_records;
}

// Records are addressed by their position in the list, in one byte. Deleting moves the later ones
// down: of three records, after deleting 1 the former 2 answers as 1, so a host deleting several
// must allow for the shift.
void FamilySimulator::addRecordMemory(Bytes deleteAllCode) {
    onTwoFrameAnswer({0x02, 0x01}, [this](const Request& request) {
        if (request.type != 0x02 || !request.payload.empty()) {
            return Answer{{}, kFunctionCodeInvalid};
        }
        std::lock_guard lock(m_recordMutex);
        // With no records the list is empty and still a normal reply, not an error.
        Bytes list;
        for (const auto& record : m_records) {
            list.insert(list.end(), record.listEntry.begin(), record.listEntry.end());
        }
        return Answer{list, {}};
    });
    onTwoFrameAnswer({0x02, 0x02}, [this](const Request& request) {
        // Locked before the index is checked, so the record cannot vanish between the check and
        // the read. With no records even index 0 is refused.
        std::lock_guard lock(m_recordMutex);
        if (request.type != 0x02 || request.payload.size() != 1 || request.payload[0] >= m_records.size()) {
            return Answer{{}, kGeneralError};
        }
        return Answer{m_records[request.payload[0]].data, {}};
    });
    onTwoFrameAnswer({0x02, 0x03}, [this](const Request& request) {
        std::lock_guard lock(m_recordMutex);
        // A delete needs type D0, while listing and reading need 02.
        if (request.type != 0xD0 || request.payload.size() != 1 || request.payload[0] >= m_records.size()) {
            return Answer{{}, kGeneralError};
        }
        m_records.erase(m_records.begin() + request.payload[0]);
        return Answer{{0x00}, {}};
    });
    addRecordClearing(std::move(deleteAllCode));
}

// Kept apart from the indexed commands so that it can be registered without them. Clearing an
// empty memory succeeds too.
void FamilySimulator::addRecordClearing(Bytes deleteAllCode) {
    onTwoFrame(deleteAllCode, [this](const Request&) {
        std::lock_guard lock(m_recordMutex);
        m_records.clear();
        return Bytes{0x00};
    });
}

void FamilySimulator::addSharedConnectionCommands() {
    const auto empty = [](const Request&) { return Bytes{}; };
    const auto status = [](const Request&) { return Bytes{0x00}; };
    // Replies as long as the session waits for: twice the 10-byte frame plus 1 after connect, plus 2
    // (one status byte) after eject and the jump.
    onTwoFrame({0x01, 0x01}, empty);  // establish connection
    onTwoFrame({0x01, 0x02}, status); // eject
    onTwoFrame({0x01, 0x1A}, status); // jump to the bootloader
}

void appendFloats(Bytes& out, const std::vector<double>& values) {
    for (double value : values) {
        // Narrowing to single precision rounds: 0.1 reads back as about 0.1000000015.
        const auto single = static_cast<float>(value);
        std::uint32_t bits = 0;
        // Copying the bytes gives the bit pattern without breaking aliasing rules. The shifts then
        // send the low byte first on any host: 1.0 is 0x3F800000 and becomes 00 00 80 3F.
        std::memcpy(&bits, &single, sizeof bits);
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
        }
    }
}

Bytes floatBytes(double value) {
    Bytes bytes;
    appendFloats(bytes, {value});
    return bytes;
}

double floatOf(const Bytes& bytes) {
    // Any other length gives 0, which a caller cannot tell from a stored zero.
    if (bytes.size() != 4) {
        return 0;
    }
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) {
        // Widened before the shift, so a top byte of 80 or more does not run into the sign bit of
        // an int.
        bits |= static_cast<std::uint32_t>(bytes[static_cast<std::size_t>(i)]) << (8 * i);
    }
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace hc::test
