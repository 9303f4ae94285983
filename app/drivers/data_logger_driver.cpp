/*
 * Talks to the data logger in request and reply packets. An operation builds its request, sends it
 * inside a Transaction, has checkPacketReply compare the reply with the expected code, and decodes
 * the payload that comes back. getDeviceInfo should come first: it sets m_fullSensorSet and the
 * cached device name, which later choose the layout of live values, record lists and files. Until
 * it has succeeded, the flag stands for the acceleration-only layout and the name is empty. Files
 * on the logger are addressed by their start time, not by an index.
 */
#include "app/drivers/data_logger_driver.h"

#include "app/base/log.h"
#include "app/base/text_forms.h"
#include "app/drivers/driver_decoding.h"

namespace hc {
namespace {

// The identification and live reads check their replies against these fixed codes. The clock and
// file operations instead expect the code found in byte 5 of their own request.
constexpr std::uint8_t kCodeDeviceInfoRead = 0x80;
constexpr std::uint8_t kCodeFirmwareRead = 0x88;
constexpr std::uint8_t kCodeLoggerType = 0x90;
constexpr std::uint8_t kCodeDisplayAllData = 0x8E;
constexpr std::uint8_t kAccelerationOnlyType = 2;
constexpr std::int64_t kMinimumReply = 12;
// Exactly the bytes the live decoder reaches: the last three 16-bit values start at offset 23 and
// end at 23 + 6 = 29.
constexpr std::size_t kLivePayloadSize = 29;
// The clock's packets: complete at 8 bytes (and the length they declare); the six clock bytes sit at
// data offset 3 of the information block; a write selects the clock with 01.
constexpr std::int64_t kClockReply = 8;
constexpr std::size_t kClockOffset = 3;
constexpr std::uint8_t kClockWriteSelector = 0x01;
constexpr int kClockWritePayload = 8;
// File list and file reads end when the line falls silent (bounded by the transport's byte cap).
constexpr std::int64_t kLoggerUntilSilence = (std::int64_t{1} << 32) + 12;
constexpr std::int64_t kDeleteReply = 8;
// A file is named by its start time, in frame bytes 6 to 11 of a seven-byte payload.
constexpr int kFileNamePayload = 7;
constexpr std::size_t kFileNameOffset = 6;

} // namespace

DataLoggerDriver::DataLoggerDriver(std::string portName)
    : SerialDriver(std::move(portName), Device::norvellMoro) {}

// The parameters are taken by value because the coroutine suspends while it waits: callers pass
// temporaries and await the task in a later statement, when a reference to them would dangle. An
// empty reply is returned as it is, so judging it is up to the caller.
QCoro::Task<Bytes> DataLoggerDriver::exchangePacket(std::string transactionName, Bytes request,
                                                    std::int64_t replySize, std::string replyLabel) {
    Transaction transaction(*this, transactionName);
    // Besides the minimum size, wait for the length the packet declares: a reply that arrives in pieces
    // would otherwise be cut at the minimum.
    auto pending = exchange(std::move(request), ExpectedReply{ReplyKind::packet, replySize});
    Bytes reply = co_await std::move(pending);
    logDebug(hexDump(reply, replyLabel));
    co_return reply;
}

QCoro::Task<DeviceInfo> DataLoggerDriver::getDeviceInfo() {
    // The name is the mark of a complete identification, because it is filled by the last of the
    // three exchanges. If that step fails, the name stays empty and the next call repeats the
    // whole sequence.
    if (!m_deviceInfo.name.empty()) {
        co_return cachedDeviceInfo();
    }
    auto idle = waitUntilIdle();
    co_await std::move(idle);
    DeviceInfo info;

    Bytes identification = buildRequest(Commands::cmdDeviceInfoRead, kTypeDeviceInfoRead, 1);
    logDebug(hexDump(identification, "cmdDeviceInfoRead"));
    auto identificationExchange =
        exchangePacket("cmdDeviceInfoRead", identification, 12, "cmdDeviceInfoRead");
    // The exchanges are awaited outside the try blocks, so a transport error leaves the method,
    // while the blocks catch just what the check and decoding throw.
    const Bytes identificationReply = co_await std::move(identificationExchange);
    if (identificationReply.empty()) {
        throw AppException("NorvellDeviceV error in obtaining getDeviceInfo response.");
    }
    try {
        const Bytes payload = checkPacketReply(identificationReply, kCodeDeviceInfoRead);
        ByteReader reader(payload);
        // The byte at payload offset 9 gives the length of the serial number, whose characters
        // follow directly. A length of zero yields "N/A", which differs from the empty string left
        // by a failed decode.
        reader.seek(9);
        const std::size_t length = reader.u8();
        if (length == 0) {
            info.serialNumber = "N/A";
        } else {
            const Bytes serial = reader.bytes(length);
            // Latin-1 maps each byte to one character, so bytes from 0x80 up still become valid
            // UTF-8 in the stored string.
            info.serialNumber = QString::fromLatin1(reinterpret_cast<const char*>(serial.data()),
                                                    static_cast<qsizetype>(serial.size()))
                                    .toStdString();
        }
    } catch (const std::exception& e) {
        logDebug("Error getting serial number: " + describe(e));
    }

    Bytes firmwareRequest = buildRequest(Commands::cmdGetInternalFirmwareVersion, kTypeFirmwareRead);
    auto firmwareExchange = exchangePacket("cmdGetInternalFirmwareVersion", firmwareRequest, 12, "received");
    const Bytes firmwareReply = co_await std::move(firmwareExchange);
    try {
        const Bytes payload = checkPacketReply(firmwareReply, kCodeFirmwareRead);
        // Each payload byte is one part of the version, printed as a decimal number: the bytes 1,
        // 4, 12 become "1.4.12".
        std::string firmware;
        for (std::size_t i = 0; i < payload.size(); ++i) {
            if (i > 0) {
                firmware += '.';
            }
            firmware += std::to_string(payload[i]);
        }
        info.firmware = firmware;
    } catch (const std::exception& e) {
        logDebug("Error getting firmware version: " + describe(e));
    }

    Bytes typeRequest = buildRequest(Commands::cmdGetMoroType, kTypeLoggerType);
    auto typeExchange = exchangePacket("cmdGetMoroType", typeRequest, 9, "received");
    const Bytes typeReply = co_await std::move(typeExchange);
    try {
        const Bytes payload = checkPacketReply(typeReply, kCodeLoggerType);
        ByteReader reader(payload);
        // Type 2 alone means the acceleration-only model; another value selects the full set. If
        // the check throws before this point, the flag keeps its earlier value.
        if (reader.u8() == kAccelerationOnlyType) {
            m_fullSensorSet = false;
            info.name = "Norvell-Moro 8";
        } else {
            m_fullSensorSet = true;
            info.name = "Norvell-Moro 6";
        }
    } catch (const std::exception& e) {
        logDebug("Error getting device name: " + describe(e));
    }

    m_deviceInfo = info;
    co_return cachedDeviceInfo();
}

QCoro::Task<MeasurementValues> DataLoggerDriver::displayAllDataReq() {
    requireConnected();
    Bytes request = buildRequest(Commands::cmdDisplayAllData, kTypeDisplayAllData, 1);
    Bytes reply;
    {
        // The braces destroy the transaction as soon as the reply is in, so the checks and
        // decoding below run, and may throw, outside it. The clock read and the file operations
        // use the same arrangement.
        Transaction transaction(*this, "displayAllDataReq");
        try {
            auto pending = exchange(std::move(request), ExpectedReply{ReplyKind::packet, kMinimumReply});
            reply = co_await std::move(pending);
        } catch (const std::exception& e) {
            throw AppException("Error getting measurement values: " + describe(e));
        }
        logDebug(hexDump(reply, "received"));
    }
    if (reply.empty()) {
        throw AppException("No response from device.");
    }
    const Bytes payload = checkPacketReply(reply, kCodeDisplayAllData);
    MeasurementValues sample;
    // The flag comes from the last identification and is not checked against this reply. A wrong
    // flag would not fail, because the size test is the same for both layouts; it would return the
    // wrong number of values.
    sample.values = decodeDataLoggerValues(payload, m_fullSensorSet);
    // The state bytes are made here and do not come from the reply: one zero for each decoded
    // value, so seven or three of them.
    const Bytes statusBytes(sample.values.size(), 0);
    logDebug("measurementValues: " + numberList(sample.values));
    logDebug(hexDump(statusBytes, "error bytes: "));
    sample.states = sampleErrorsFromBytes(statusBytes);
    sample.timestamp = currentTimestamp();
    co_return sample;
}

QCoro::Task<std::string> DataLoggerDriver::getDateTime() {
    Bytes reply;
    std::uint8_t packetId = 0;
    {
        Transaction transaction(*this, "getDateTime");
        Bytes request = buildRequest(Commands::cmdDeviceInfoRead, kTypeClockRead, 1);
        logDebug(hexDump(request, "getDateTimeReq"));
        // The code must be copied out before the request is moved into exchange, since a
        // moved-from buffer can no longer be relied on. The reply is checked against it
        // afterwards.
        packetId = request[5];
        auto pending = exchange(std::move(request), ExpectedReply{ReplyKind::packet, kClockReply});
        reply = co_await std::move(pending);
        logDebug(hexDump(reply, "received"));
    }
    if (reply.empty()) {
        throw AppException("No response from device.");
    }
    const Bytes data = checkPacketReply(reply, packetId);
    ByteReader reader(data);
    reader.seek(kClockOffset);
    co_return clockText(decodeDateTime1900(reader.view(6)));
}

QCoro::Task<> DataLoggerDriver::setDateTime(DateTime value) {
    // A year the block cannot hold fails here, before anything is sent.
    const Bytes block = encodeDateTime1900(value);
    Transaction transaction(*this, "setDateTime");
    Bytes request = buildRequest(Commands::cmdDeviceInfoWrite, kTypeClockWrite, kClockWritePayload);
    const std::uint8_t packetId = request[5];
    // The payload begins at frame byte 6: the selector goes there and the six clock bytes fill 7
    // to 12. The payload is eight bytes long, so byte 13 stays as buildRequest left it.
    request[6] = kClockWriteSelector;
    std::copy(block.begin(), block.end(), request.begin() + 7);
    logDebug(hexDump(request, "setDateTimeReq"));
    auto pending = exchange(std::move(request), ExpectedReply{ReplyKind::packet, kClockReply});
    const Bytes reply = co_await std::move(pending);
    logDebug(hexDump(reply, "received"));
    if (reply.empty()) {
        throw AppException("No response from device.");
    }
    // Called for its check alone: the payload is dropped, and a reply that does not fit the
    // request's code ends in an exception.
    checkPacketReply(reply, packetId);
}

QCoro::Task<RecordList> DataLoggerDriver::getRecords() {
    Bytes request = buildRequest(Commands::cmdGetFileList2, kTypeFileList, 1);
    const std::uint8_t packetId = request[5];
    Bytes reply;
    {
        Transaction transaction(*this, "getRecords");
        auto pending =
            exchange(std::move(request), ExpectedReply{ReplyKind::none, kLoggerUntilSilence, true});
        reply = co_await std::move(pending);
        logDebug(hexDump(reply, "received"));
    }
    if (reply.empty()) {
        throw AppException("No response from device.");
    }
    Bytes payload;
    // The try covers the check and nothing more. An error thrown while the list is decoded still
    // reaches the caller and is not turned into an empty list.
    try {
        payload = checkPacketReply(reply, packetId);
    } catch (const std::exception& e) {
        logDebug("Error receiving records: " + describe(e));
        co_return RecordList{};
    }
    co_return decodeLoggerRecordList(payload, m_deviceInfo.name);
}

Bytes DataLoggerDriver::fileRequest(Commands command, FrameType type, const Record& record) const {
    // A start the block cannot hold fails here, before anything is sent.
    const Bytes name = encodeDateTime1900(record.start);
    // The seven-byte payload spans frame bytes 6 to 12. The start time fills the first six, and
    // the last byte stays as buildRequest left it.
    Bytes request = buildRequest(command, type, kFileNamePayload);
    std::copy(name.begin(), name.end(), request.begin() + static_cast<std::ptrdiff_t>(kFileNameOffset));
    return request;
}

QCoro::Task<> DataLoggerDriver::removeRecord(std::shared_ptr<Record> record) {
    Bytes request = fileRequest(Commands::cmdDeleteFile, kTypeFileDelete, *record);
    const std::uint8_t packetId = request[5];
    Bytes reply;
    {
        Transaction transaction(*this, "removeRecord");
        auto pending = exchange(std::move(request), ExpectedReply{ReplyKind::none, kDeleteReply});
        reply = co_await std::move(pending);
        logDebug(hexDump(reply, "received"));
    }
    if (reply.empty()) {
        throw AppException("No response from device.");
    }
    // Passing this check is the sole confirmation of the deletion; the payload is not looked at.
    checkPacketReply(reply, packetId);
}

Bytes DataLoggerDriver::buildGetFileRequest(const Record& record) const {
    return fileRequest(Commands::cmdGetFile, kTypeFileRead, record);
}

QCoro::Task<std::vector<RecordData>> DataLoggerDriver::getRecordData(int /*numberOfChannels*/,
                                                                     std::shared_ptr<Record> record) {
    Bytes request = buildGetFileRequest(*record);
    const std::uint8_t packetId = request[5];
    Bytes reply;
    {
        Transaction transaction(*this, "getRecordData");
        auto pending =
            exchange(std::move(request), ExpectedReply{ReplyKind::none, kLoggerUntilSilence, true});
        reply = co_await std::move(pending);
        logDebug(hexDump(reply, "received"));
    }
    if (reply.empty()) {
        throw AppException("No response from device.");
    }
    // Unlike in getRecords, a reply that fails its check is an error here and not an empty result.
    const Bytes payload = checkPacketReply(reply, packetId);
    // The header is decoded first and handed to the block decoder together with the same payload.
    // The sensor flag then picks the compact or the plain block layout, so identification has to
    // precede this call for a full-set logger.
    LoggerFileHeader header = decodeLoggerFileList(payload);
    co_return m_fullSensorSet ? decodeLoggerSensorBlocksCompact(payload, std::move(header))
                              : decodeLoggerSensorBlocks(payload, std::move(header));
}

std::vector<double> decodeDataLoggerValues(const Bytes& payload, bool fullSensorSet) {
    // Both layouts need the full 29 bytes, even when just the accelerations are read. The error
    // text spells the number out, so it must change along with the constant.
    if (payload.size() < kLivePayloadSize) {
        throw RangeError("Live data holds " + std::to_string(payload.size()) + " bytes but 29 expected.");
    }
    ByteReader reader(payload);
    std::vector<double> values;
    // Seeks to an absolute payload offset, so these reads do not depend on the order in which they
    // are made.
    auto at16 = [&reader](std::size_t offset) {
        reader.seek(offset);
        return static_cast<double>(reader.u16le());
    };
    if (fullSensorSet) {
        // Whole part and ten-thousandths are separate 16-bit numbers: 23 and 5000 give 23.5. The
        // groups start at offsets 1, 6 and 11, and the byte after each four-byte pair is skipped.
        values.push_back(at16(1) + at16(3) / 10000.0);
        values.push_back(at16(6) + at16(8) / 10000.0);
        values.push_back(at16(11) + at16(13) / 10000.0);
        // The fourth value has a 32-bit whole part at offset 16, followed by its fraction at
        // offset 20 with the high byte first. A whole part of 300 and the bytes 0x09 0xC4 (2500)
        // give 300.25.
        reader.seek(16);
        const double whole = reader.u32le();
        const double fraction = reader.u16be();
        values.push_back(whole + fraction / 10000.0);
    }
    // The seek is needed in both cases: the accelerations sit at the same offset whether or not
    // the block above ran. A raw 256 reads as 1.0 and a raw -128 as -0.5.
    reader.seek(23);
    for (int i = 0; i < 3; ++i) {
        values.push_back(reader.i16le() / 256.0);
    }
    return values;
}

} // namespace hc
