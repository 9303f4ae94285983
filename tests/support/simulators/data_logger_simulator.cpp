/*
 * Plays a data logger that answers packet requests from byte blocks it holds: identification with
 * the clock inside, firmware, type, live data and the stored records. The constructor registers a
 * handler per packet code, most of them through onPacket, which fetches a block and then applies
 * the fault set for that code. The information write and the requests by file name have handlers
 * of their own. The blocks are guarded by this class's mutex and the records by the base class's
 * record mutex, so a test can change either between requests.
 */
#include "tests/support/simulators/data_logger_simulator.h"

#include <algorithm>

namespace hc::test {

DataLoggerSimulator::DataLoggerSimulator(std::string serialNumber, Bytes firmware, std::uint8_t loggerType)
    : m_firmware(std::move(firmware)), m_type{loggerType} {
    // Three bytes the driver does not read, the clock (5 March 2024 07:08:09), the serial number's
    // length, then its characters.
    m_identification = {0x11, 0x22, 0x33, 124, 3, 5, 7, 8, 9, static_cast<std::uint8_t>(serialNumber.size())};
    m_identification.insert(m_identification.end(), serialNumber.begin(), serialNumber.end());
    addSharedConnectionCommands();
    addGeneralSettings(GeneralCodes::shared);
    // Not registered through onPacket, which runs its callback with m_mutex held: setClock() takes
    // that mutex itself and would lock it twice.
    on(kPacketCodes, kInformationWrite, [this](const Request& request) -> std::optional<Bytes> {
        if (faultOf(kInformationWrite) == Fault::noReply) {
            return std::nullopt;
        }
        // The write is carried out before the error fault is looked at, so under that fault the
        // clock changes although the reply reports an error.
        auto [status, data] = writeInformation(request);
        if (faultOf(kInformationWrite) == Fault::errorFrame) {
            status = errorCodeOf(kInformationWrite);
        }
        return packetReply(request, status, data);
    });
    onPacket(kIdentification, [this] { return m_identification; });
    onPacket(kFirmware, [this] { return m_firmware; });
    onPacket(kLoggerType, [this] { return m_type; });
    onPacket(kDisplayAllData, [this] { return m_live; });
    onPacket(kFileList, [this] {
        // onPacket already holds m_mutex here, so the order is m_mutex first, then m_recordMutex.
        // Code that holds the record mutex must not go on to take m_mutex.
        std::lock_guard lock(m_recordMutex);
        Bytes list;
        // Two records give 27, sent low byte first as 1B 00 00 00; a whole division by ten gives
        // the count back.
        const auto word = static_cast<std::uint32_t>(m_records.size() * 10 + 7);
        for (int i = 0; i < 4; ++i) {
            list.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
        }
        for (const auto& record : m_records) {
            list.insert(list.end(), record.listEntry.begin(), record.listEntry.end());
        }
        return list;
    });
    // A file by its name: status and data, or the file-open error for a name no file has.
    const auto byName = [this](const Bytes& code, bool remove) {
        on(kPacketCodes, code, [this, code, remove](const Request& request) -> std::optional<Bytes> {
            if (faultOf(code) == Fault::noReply) {
                return std::nullopt;
            }
            // The payload must be the six name bytes and a closing zero; this is checked before
            // any record is looked up.
            if (request.payload.size() != 7 || request.payload[6] != 0) {
                return packetReply(request, kSyntaxError, {});
            }
            const Bytes name(request.payload.begin(), request.payload.begin() + 6);
            std::lock_guard lock(m_recordMutex);
            const auto found =
                std::find_if(m_records.begin(), m_records.end(),
                             [&name](const StoredRecord& record) { return record.fileName == name; });
            if (found == m_records.end()) {
                return packetReply(request, kFileOpenError, {});
            }
            // The reply's data is copied before the erase, which makes the iterator invalid. A
            // delete answers with a status and no data.
            const Bytes data = remove ? Bytes{} : found->data;
            if (remove) {
                m_records.erase(found);
            }
            return packetReply(request, 0x00, data);
        });
    };
    byName(kFileRead, false);
    byName(kFileDelete, true);
    // Gives the live data its full 29 bytes from the start, before a test sets a reading.
    setReading({});
}

void DataLoggerSimulator::onPacket(Bytes code, std::function<Bytes()> data) {
    on(kPacketCodes, code, [this, code, data](const Request& request) -> std::optional<Bytes> {
        Bytes answer;
        {
            // The lock covers only the fetching of the block; the reply is built from the copy.
            std::lock_guard lock(m_mutex);
            answer = data();
        }
        switch (faultOf(code)) {
        case Fault::noReply:
            return std::nullopt;
        case Fault::errorFrame:
            // The block still travels with the error status.
            return packetReply(request, errorCodeOf(code), answer);
        case Fault::shortReply:
            return cut(packetReply(request, 0x00, answer));
        case Fault::none:
            break;
        }
        return packetReply(request, 0x00, answer);
    });
}

std::pair<std::uint8_t, Bytes> DataLoggerSimulator::writeInformation(const Request& request) {
    // Accepted is only type 2 with eight payload bytes: the selector, six clock bytes and a zero.
    // Anything else leaves the clock as it was.
    if (request.type != 0x02 || request.payload.size() != 8 || request.payload[0] != kClockSelector ||
        request.payload[7] != 0x00 || !request.appended.empty()) {
        return {kSyntaxError, {}};
    }
    setClock(Bytes(request.payload.begin() + 1, request.payload.begin() + 7));
    return {0x00, {}};
}

Bytes DataLoggerSimulator::clock() const {
    std::lock_guard lock(m_mutex);
    return Bytes(m_identification.begin() + 3, m_identification.begin() + 9);
}

void DataLoggerSimulator::setClock(Bytes clock) {
    // Padding or cutting to six bytes keeps the copy within the clock, so the serial number's
    // length right behind it stays intact.
    clock.resize(6, 0x00);
    std::lock_guard lock(m_mutex);
    std::copy(clock.begin(), clock.begin() + 6, m_identification.begin() + 3);
}

void DataLoggerSimulator::setReading(const Reading& reading) {
    setLiveData(encodeReading(reading));
}

void DataLoggerSimulator::setLiveData(Bytes data) {
    std::lock_guard lock(m_mutex);
    m_live = std::move(data);
}

Bytes DataLoggerSimulator::encodeReading(const Reading& reading) {
    // The filler remains at offsets 0, 5, 10, 15 and 22, between the values written below.
    Bytes p(29, 0xEE); // bytes the driver skips keep a visible filler
    auto u16le = [&p](std::size_t at, std::uint16_t value) {
        p[at] = static_cast<std::uint8_t>(value);
        p[at + 1] = static_cast<std::uint8_t>(value >> 8);
    };
    // The first three whole parts travel as their low 16 bits, so 65536 would go out as 0; the
    // fourth has four bytes and travels in full.
    u16le(1, static_cast<std::uint16_t>(reading.sensors[0].first));
    u16le(3, reading.sensors[0].second);
    u16le(6, static_cast<std::uint16_t>(reading.sensors[1].first));
    u16le(8, reading.sensors[1].second);
    u16le(11, static_cast<std::uint16_t>(reading.sensors[2].first));
    u16le(13, reading.sensors[2].second);
    for (int i = 0; i < 4; ++i) {
        p[16 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(reading.sensors[3].first >> (8 * i));
    }
    // The fourth fraction travels high byte first.
    p[20] = static_cast<std::uint8_t>(reading.sensors[3].second >> 8);
    p[21] = static_cast<std::uint8_t>(reading.sensors[3].second);
    for (std::size_t i = 0; i < 3; ++i) {
        // Offsets 23, 25 and 27, as two's complement: -256, which is -1 g, is 0xFF00 and goes out
        // as 00 FF.
        u16le(23 + 2 * i, static_cast<std::uint16_t>(reading.accelerations[i]));
    }
    return p;
}

} // namespace hc::test
