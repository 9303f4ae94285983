#include "app/drivers/vibration_meter_driver.h"

#include <QString>

#include "app/base/log.h"
#include "app/base/scheduler.h"
#include "app/drivers/family_command_tables.h"

namespace hc {
namespace {

constexpr std::int64_t kDeviceInfoReplySize = 23;
constexpr std::uint8_t kModel72 = 2;

std::string hex(std::uint8_t byte) {
    return QString::number(byte, 16).toStdString();
}

} // namespace

VibrationMeterDriver::VibrationMeterDriver(std::string portName)
    : SerialDriver(std::move(portName), vibrationMeterCommandTable()) {}

int VibrationMeterDriver::channelCountForModel(const std::string&) const {
    return searchChannelCount;
}

QCoro::Task<Bytes> VibrationMeterDriver::exchange(Bytes frame) {
    const auto size = static_cast<std::size_t>(m_ownExpectedReplySize);
    auto pending = transport().postRequest(std::move(frame), atLeastBytes(size));
    Bytes reply = co_await std::move(pending);
    co_return reply;
}

QCoro::Task<bool> VibrationMeterDriver::connect() {
    if (m_connected) {
        co_return true;
    }
    Transaction transaction(*this, "connect");
    Bytes frame = buildRequest(Commands::cmdEstablishConnectionSeno);
    frame[3] = kTypeConnect;
    logDebug(hexDump(frame, "request"));
    m_ownExpectedReplySize = 2 * static_cast<std::int64_t>(frame.size()) + 1;
    auto pending = exchange(std::move(frame));
    const Bytes reply = co_await std::move(pending);
    logDebug(hexDump(reply, "connect received"));
    m_connected = true;
    transaction.end();
    co_return m_connected;
}

QCoro::Task<bool> VibrationMeterDriver::eject() {
    if (!m_connected) {
        co_return true;
    }
    std::optional<Transaction> transaction;
    try {
        transaction.emplace(*this, "eject");
    } catch (const AppException&) {
        // Another transaction holds the lock: give it a second, then try once more.
    }
    if (!transaction) {
        auto pause = Scheduler::instance().delay(kEjectRetryDelay);
        co_await std::move(pause);
        transaction.emplace(*this, "eject");
    }
    Bytes frame = buildRequest(Commands::cmdEjectSeno);
    frame[3] = kTypeEject;
    m_ownExpectedReplySize = 2 * static_cast<std::int64_t>(frame.size()) + 2;
    try {
        auto pending = exchange(std::move(frame));
        const Bytes reply = co_await std::move(pending);
        logDebug(hexDump(reply, "eject received"));
    } catch (const std::exception& e) {
        logError("eject() " + describe(e));
    }
    transaction->end();
    m_connected = false;
    co_return true;
}

QCoro::Task<DeviceInfo> VibrationMeterDriver::getDeviceInfo() {
    if (!m_deviceInfo.name.empty()) {
        co_return cachedDeviceInfo();
    }
    auto idle = waitUntilIdle();
    co_await std::move(idle);
    auto connecting = connect();
    const bool madeConnection = co_await std::move(connecting);
    if (!madeConnection) {
        throw AppException("NorvellDeviceSeno.getDeviceInfo Could not connect to device!");
    }
    Bytes request = buildRequest(Commands::cmdReadDeviceInfoSeno);
    request[3] = kTypeDeviceInfoRead;
    Bytes reply;
    {
        Transaction transaction(*this, "getDeviceInfo");
        logDebug(hexDump(request, "request"));
        m_ownExpectedReplySize = kDeviceInfoReplySize;
        auto pending = exchange(request);
        reply = co_await std::move(pending);
        logDebug(hexDump(reply, "received"));
        transaction.end();
    }
    const Bytes payload = checkVibrationReply(reply, request);
    ByteReader reader(payload);
    DeviceInfo info;
    info.name = reader.u8() == kModel72 ? "Norvell-Seno 72" : "Norvell-Seno 71";
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            info.firmware += '.';
        }
        info.firmware += hex(reader.u8());
    }
    for (int i = 0; i < 10; ++i) {
        info.serialNumber += hex(reader.u8());
    }
    auto ejecting = eject();
    const bool ejected = co_await std::move(ejecting);
    if (!ejected) {
        throw AppException("NorvellDeviceSeno.getDeviceInfo Could not eject device!");
    }
    m_deviceInfo = info;
    co_return cachedDeviceInfo();
}

} // namespace hc
