/*
 * Runs single request-and-reply exchanges with a serial instrument on top of the protocol
 * session's connect, transaction and eject steps. The command forms wait and connect in
 * beforeCommand, hold a Transaction around the exchange, and eject once it has ended, because
 * eject takes the same lock. They carry a failure past the eject step as an Outcome; plainCommand
 * then turns it into an empty optional, while plainWrite and ownFrameCommand throw it. The live
 * read instead requires an existing connection and neither connects nor ejects. The identification
 * is kept in m_deviceInfo, and a non-empty name there answers later calls without an exchange.
 */
#include "app/drivers/serial_driver.h"

#include <QDateTime>
#include <QStringDecoder>

#include "app/base/log.h"
#include "app/base/stack_trace.h"
#include "app/drivers/driver_families.h"

namespace hc {
namespace {

std::string replyLabel(const std::string& name, const CommandForm& form) {
    return form.replyLabel.empty() ? name + ":" : std::string(form.replyLabel);
}

} // namespace

SerialDriver::SerialDriver(std::string portName, Device family, std::optional<int> channelCount)
    : DeviceProtocolSession(std::move(portName), *deviceFamily(family).commandTable), m_family(family) {
    m_channelCount = channelCount;
}

void SerialDriver::requireConnected() const {
    if (!connected()) {
        throw AppException("You must be connected");
    }
}

int SerialDriver::requireChannelCount() const {
    if (!m_channelCount) {
        throw StateError("channelCount has not been initialized");
    }
    return *m_channelCount;
}

QCoro::Task<Bytes> SerialDriver::exchangeOwnFrame(Commands command, FrameType frameType) {
    Bytes frame = buildRequest(command, frameType);
    // The size must be taken before the frame is moved into the exchange on the next statement. A
    // request of 9 bytes sets a minimum of 18.
    const ExpectedReply expected{ReplyKind::twoFrame, 2 * static_cast<std::int64_t>(frame.size())};
    // The task is made in its own statement, so the temporaries of the call are gone before the
    // coroutine suspends; inside the co_await expression they would live across the suspension.
    // The other methods follow the same pattern.
    auto pending = exchange(std::move(frame), expected);
    Bytes reply = co_await std::move(pending);
    co_return reply;
}

QCoro::Task<Bytes> SerialDriver::exchangeLiveRead(Commands command, std::string failurePrefix,
                                                  bool prefixCheckFailures) {
    Bytes reply;
    try {
        auto pending = exchangeOwnFrame(command, kTypeLiveRead);
        reply = co_await std::move(pending);
    } catch (const std::exception& e) {
        // The original exception type is lost here: callers can catch only AppException and find
        // the cause in its text.
        throw AppException(failurePrefix + describe(e));
    }
    logDebug(hexDump(reply, "received"));
    if (!prefixCheckFailures) {
        co_return checkReply(reply);
    }
    try {
        co_return checkReply(reply);
    } catch (const std::exception& e) {
        throw AppException(failurePrefix + describe(e));
    }
}

QCoro::Task<DeviceInfo> SerialDriver::getDeviceInfo() {
    // The name marks the cache as filled, so an identification that decoded to an empty name is
    // read again on the next call.
    if (!m_deviceInfo.name.empty()) {
        co_return cachedDeviceInfo();
    }
    auto idle = waitUntilIdle();
    co_await std::move(idle);
    if (!connected()) {
        auto connecting = connect();
        const bool madeConnection = co_await std::move(connecting);
        // Unlike beforeCommand, which goes on whatever connect returns, a refused connection ends
        // the operation before a command is sent.
        if (!madeConnection) {
            const std::string text = "getDeviceInfo: Could not connect to device!";
            logError(text);
            throw AppException(text);
        }
    }
    std::optional<Bytes> reply;
    {
        // Ended before the eject, which takes the lock itself.
        Transaction transaction(*this, "getDeviceInfo");
        auto pending = sendCommand(Commands::cmdReadDeviceInfo);
        reply = co_await std::move(pending);
    }
    auto ejecting = eject();
    co_await std::move(ejecting);
    // Tested only after the eject, so that a silent instrument is ejected too.
    if (!reply) {
        throw AppException("getDeviceInfo: Response is null");
    }
    logDebug(hexDump(*reply, "getDeviceInfo:"));
    // The assignment happens only when decoding succeeded; a malformed reply throws first and
    // leaves the cached identification as it was.
    m_deviceInfo = decodeCommonDeviceInfo(*reply);
    co_return cachedDeviceInfo();
}

QCoro::Task<MeasurementValues> SerialDriver::getMeasurementValues() {
    requireConnected();
    // Families without a live read of their own have no count: fail before anything is sent.
    const int n = requireChannelCount();
    Transaction transaction(*this, "getMeasurementValues");
    auto pending = exchangeLiveRead(Commands::cmdGetMeasurementValues);
    const Bytes payload = co_await std::move(pending);

    // These zeros and the four zero status bytes stand when the payload is too short. For n = 4,
    // bytes 0 to 15 are the values, 16 to 31 are skipped and the rest are status bytes, so fewer
    // than 32 bytes keep the defaults.
    std::vector<double> values(static_cast<std::size_t>(n), 0.0);
    Bytes statusBytes(4, 0);
    try {
        ByteReader reader(payload);
        // Filled apart from the defaults, so a payload that ends midway never yields a mix of read
        // values and zeros.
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
    MeasurementValues sample;
    sample.values = std::move(values);
    sample.timestamp = currentTimestamp();
    // This lies outside the try block: a status byte without a known code fails the whole read,
    // although a short payload does not.
    sample.states = sampleErrorsFromBytes(statusBytes);
    co_return sample;
}

QCoro::Task<> SerialDriver::beforeCommand(CommandForm form) {
    if (form.idleWait) {
        auto idle = waitUntilIdle();
        co_await std::move(idle);
    }
    // The connection is tested after the idle wait, since its state may change while this
    // coroutine is suspended.
    if (form.connectStep && !connected()) {
        auto connecting = connect();
        co_await std::move(connecting);
    }
}

QCoro::Task<Outcome<std::optional<Bytes>>> SerialDriver::runPlainCommand(std::string name, Commands command,
                                                                         CommandForm form,
                                                                         std::optional<std::vector<int>> data,
                                                                         std::optional<int> extraReplyBytes) {
    auto preparing = beforeCommand(form);
    co_await std::move(preparing);
    // Declared outside the block so that the result outlives the transaction and is still there
    // after the eject.
    std::optional<Outcome<std::optional<Bytes>>> outcome;
    {
        // Ended before the eject step, which takes the lock itself.
        Transaction transaction(*this, name);
        // A failed exchange comes back as a value instead of an exception, which is what lets the
        // eject step below run after a failure.
        auto pending = sendCommandOutcome(command, std::move(data), extraReplyBytes);
        outcome = co_await std::move(pending);
    }
    if (form.ejectStep) {
        auto ejecting = eject();
        co_await std::move(ejecting);
    }
    // The three levels are: the exchange succeeded, a reply came, and the reply's bytes. Each must
    // hold before the next is dereferenced.
    if (*outcome && **outcome && form.logReply) {
        logDebug(hexDump(***outcome, replyLabel(name, form)));
    }
    co_return std::move(*outcome);
}

QCoro::Task<std::optional<Bytes>> SerialDriver::plainCommand(std::string name, Commands command,
                                                             CommandForm form,
                                                             std::optional<std::vector<int>> data,
                                                             std::optional<int> extraReplyBytes) {
    auto running =
        runPlainCommand(std::move(name), command, std::move(form), std::move(data), extraReplyBytes);
    const Outcome<std::optional<Bytes>> outcome = co_await std::move(running);
    // A failure was logged by the exchange; a read answers with its default instead.
    co_return outcome ? *outcome : std::nullopt;
}

QCoro::Task<Bytes> SerialDriver::plainWrite(std::string name, Commands command, CommandForm form,
                                            std::optional<std::vector<int>> data,
                                            std::optional<int> extraReplyBytes) {
    // The name is copied, not moved as in plainCommand, because the error text below still needs
    // it.
    auto running = runPlainCommand(name, command, std::move(form), std::move(data), extraReplyBytes);
    const Outcome<std::optional<Bytes>> outcome = co_await std::move(running);
    // value() throws the failure held in the outcome, so the null check below is reached only by
    // an exchange that succeeded without a reply.
    const std::optional<Bytes>& reply = outcome.value();
    if (!reply) {
        throw AppException(name + ": Response is null");
    }
    co_return *reply;
}

QCoro::Task<Bytes> SerialDriver::ownFrameCommand(std::string name, CommandForm form, Bytes request,
                                                 std::int64_t replySize) {
    auto preparing = beforeCommand(form);
    co_await std::move(preparing);
    std::optional<Outcome<Bytes>> received;
    {
        Transaction transaction(*this, name);
        // awaitOutcome keeps a thrown failure as a value until the eject step is done; value()
        // raises it afterwards.
        auto pending =
            awaitOutcome(exchange(std::move(request), ExpectedReply{ReplyKind::twoFrame, replySize}));
        received = co_await std::move(pending);
    }
    if (form.ejectStep) {
        auto ejecting = eject();
        co_await std::move(ejecting);
    }
    // Both the stored failure and a rejected reply surface here, after the eject.
    const Bytes data = checkReply(received->value());
    logDebug(hexDump(data, replyLabel(name, form)));
    co_return data;
}

QCoro::Task<std::optional<int>> SerialDriver::readSettingByte(std::string name, Commands command,
                                                              CommandForm form) {
    auto reading = plainCommand(std::move(name), command, std::move(form));
    const std::optional<Bytes> reply = co_await std::move(reading);
    if (!reply) {
        co_return std::nullopt;
    }
    ByteReader reader(*reply);
    co_return reader.u8();
}

QCoro::Task<> SerialDriver::switchToDfu() {
    auto idle = waitUntilIdle();
    co_await std::move(idle);
    // Failures from here on are logged and swallowed, so the caller sees normal completion whether
    // or not the jump succeeded. A failure of the idle wait above still passes on.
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
    } catch (const std::exception& e) {
        logError("Error while switching to DFU: " + describe(e) + " \n " + stackTraceText());
    }
}

int SerialDriver::channelCountForModel(const std::string& modelName) const {
    return deviceFamily(m_family).channelCount(modelName);
}

DeviceInfo decodeCommonDeviceInfo(const Bytes& payload) {
    ByteReader reader(payload);
    DeviceInfo info;
    // The reader advances through the payload, so the order of these reads is the layout: bytes 1,
    // 4, 12 become "1.4.12", the next ten bytes the serial number, and what remains the name.
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            info.firmware += '.';
        }
        info.firmware += std::to_string(reader.u8());
    }
    for (int i = 0; i < 10; ++i) {
        // Each byte is written as a decimal number without padding, so ten characters result only
        // while each byte is 0 to 9.
        info.serialNumber += std::to_string(reader.u8());
    }
    const auto nameBytes = reader.view(reader.remaining());
    // Stateless makes a character cut off at the end of the payload an error rather than state
    // kept for a further call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy object, and the conversion to QString does the work. With auto here,
    // hasError() below would be asked before anything was decoded.
    QString name = utf8.decode(QByteArrayView(nameBytes.data(), static_cast<qsizetype>(nameBytes.size())));
    if (utf8.hasError()) {
        throw AppException("Missing extension byte in the device name");
    }
    // A line break inside the name becomes a space, which keeps the cached name on one line.
    info.name = name.replace(QChar('\n'), QChar(' ')).toStdString();
    return info;
}

std::vector<SampleError> sampleErrorsFromBytes(const Bytes& bytes) {
    std::vector<SampleError> states;
    // The states keep the order of the bytes, one for each, and the first unknown code discards
    // those already collected.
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
