#include "app/drivers/serial_driver.h"

#include <QDateTime>
#include <QStringDecoder>

#include "app/base/log.h"
#include "app/base/stack_trace.h"

namespace hc {

SerialDriver::SerialDriver(std::string portName, CommandTable commandTable, std::optional<int> channelCount)
    : DeviceProtocolSession(std::move(portName), std::move(commandTable)) {
    m_channelCount = channelCount;
}

void SerialDriver::requireConnected() const {
    if (!connected()) {
        throw AppException("You must be connected");
    }
}

QCoro::Task<Bytes> SerialDriver::exchangeOwnFrame(Commands command, std::uint8_t frameType) {
    Bytes frame = buildRequest(command);
    frame[3] = frameType;
    const std::size_t requestLength = frame.size();
    SerialTransport::CompletionTest complete = [requestLength](const Bytes& received) {
        return isTwoFrameReplyComplete(received, requestLength);
    };
    auto pending = transport().postRequest(std::move(frame), std::move(complete));
    Bytes reply = co_await std::move(pending);
    co_return reply;
}

QCoro::Task<Bytes> SerialDriver::exchangeLiveRead(Transaction& transaction, Commands command) {
    Bytes reply;
    try {
        auto pending = exchangeOwnFrame(command, kTypeLiveRead);
        reply = co_await std::move(pending);
    } catch (const std::exception& e) {
        transaction.end();
        throw AppException("Error getting measurement values: " + describe(e));
    }
    logDebug(hexDump(reply, "received"));
    Bytes payload = checkReply(reply);
    co_return payload;
}

QCoro::Task<DeviceInfo> SerialDriver::getDeviceInfo() {
    if (!m_deviceInfo.name.empty()) {
        co_return cachedDeviceInfo();
    }
    auto idle = waitUntilIdle();
    co_await std::move(idle);
    if (!connected()) {
        auto connecting = connect();
        const bool madeConnection = co_await std::move(connecting);
        if (!madeConnection) {
            const std::string text = "getDeviceInfo: Could not connect to device!";
            logError(text);
            throw AppException(text);
        }
    }
    std::optional<Bytes> reply;
    {
        Transaction transaction(*this, "getDeviceInfo");
        auto pending = sendCommand(Commands::cmdReadDeviceInfo);
        reply = co_await std::move(pending);
        transaction.end();
    }
    auto ejecting = eject();
    co_await std::move(ejecting);
    if (!reply) {
        throw AppException("getDeviceInfo: Response is null");
    }
    logDebug(hexDump(*reply, "getDeviceInfo:"));
    m_deviceInfo = decodeCommonDeviceInfo(*reply);
    co_return cachedDeviceInfo();
}

QCoro::Task<MeasurementValues> SerialDriver::getMeasurementValues() {
    requireConnected();
    if (!m_channelCount) {
        // Families without a live read of their own have no count: fail before anything is sent.
        throw StateError("channelCount has not been initialized");
    }
    const int n = *m_channelCount;
    Transaction transaction(*this, "getMeasurementValues");
    auto pending = exchangeLiveRead(transaction, Commands::cmdGetMeasurementValues);
    const Bytes payload = co_await std::move(pending);

    std::vector<double> values(static_cast<std::size_t>(n), 0.0);
    Bytes statusBytes(4, 0);
    try {
        ByteReader reader(payload);
        std::vector<double> read;
        for (int i = 0; i < n; ++i) {
            read.push_back(reader.f32le());
        }
        for (int i = 0; i < n; ++i) {
            reader.f32le(); // a second set of floats the application does not use
        }
        values = std::move(read);
        statusBytes = reader.bytes(reader.remaining());
    } catch (const std::exception&) {
        logDebug("error in getting values.");
    }
    logDebug(hexDump(payload, "measurementValues:"));
    logDebug(hexDump(statusBytes, "error bytes: "));
    transaction.end();
    MeasurementValues sample;
    sample.values = std::move(values);
    sample.timestamp = currentTimestamp();
    sample.states = sampleErrorsFromBytes(statusBytes);
    co_return sample;
}

QCoro::Task<std::optional<Bytes>> SerialDriver::plainCommand(std::string name, Commands command,
                                                             CommandForm form,
                                                             std::optional<std::vector<int>> data,
                                                             std::optional<int> extraReplyBytes) {
    if (form.idleWait) {
        auto idle = waitUntilIdle();
        co_await std::move(idle);
    }
    if (form.connectStep && !connected()) {
        auto connecting = connect();
        co_await std::move(connecting);
    }
    std::optional<Bytes> reply;
    {
        Transaction transaction(*this, name);
        auto pending = sendCommand(command, std::move(data), extraReplyBytes);
        reply = co_await std::move(pending);
        transaction.end();
    }
    if (form.ejectStep) {
        auto ejecting = eject();
        co_await std::move(ejecting);
    }
    if (reply) {
        logDebug(hexDump(*reply, name + ":"));
    }
    co_return reply;
}

QCoro::Task<> SerialDriver::switchToDfu() {
    auto idle = waitUntilIdle();
    co_await std::move(idle);
    try {
        if (!connected()) {
            auto connecting = connect();
            co_await std::move(connecting);
        }
        Transaction transaction(*this, "switchToDfu");
        auto pending = sendCommand(Commands::cmdJumpToBootloader);
        const std::optional<Bytes> reply = co_await std::move(pending);
        if (reply) {
            logDebug(hexDump(*reply, "switchToDfu:"));
        }
        transaction.end();
    } catch (const std::exception& e) {
        logError("Error while switching to DFU: " + describe(e) + " \n " + stackTraceText());
    }
}

int SerialDriver::channelCountForModel(const std::string&) const {
    if (!m_channelCount) {
        throw StateError("channelCount has not been initialized");
    }
    return *m_channelCount;
}

DeviceInfo decodeCommonDeviceInfo(const Bytes& payload) {
    ByteReader reader(payload);
    DeviceInfo info;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            info.firmware += '.';
        }
        info.firmware += std::to_string(reader.u8());
    }
    for (int i = 0; i < 10; ++i) {
        info.serialNumber += std::to_string(reader.u8());
    }
    const auto nameBytes = reader.view(reader.remaining());
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString name = utf8.decode(QByteArrayView(nameBytes.data(), static_cast<qsizetype>(nameBytes.size())));
    if (utf8.hasError()) {
        throw AppException("Missing extension byte in the device name");
    }
    info.name = name.replace(QChar('\n'), QChar(' ')).toStdString();
    return info;
}

std::vector<SampleError> sampleErrorsFromBytes(const Bytes& bytes) {
    std::vector<SampleError> states;
    for (std::uint8_t byte : bytes) {
        const auto state = sampleErrorFromCode(byte);
        if (!state) {
            throw StateError("No SampleError has the code " + std::to_string(byte));
        }
        states.push_back(*state);
    }
    return states;
}

std::int64_t currentTimestamp() {
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace hc
