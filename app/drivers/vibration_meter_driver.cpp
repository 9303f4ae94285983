/*
 * Reads the identity of a vibration meter over the serial session and keeps it for later calls.
 * Connect and eject pass this instrument's own commands to the shared session code; getDeviceInfo
 * runs both around a single request, then decodes the reply.
 */
#include "app/drivers/vibration_meter_driver.h"

#include <QString>

#include "app/base/log.h"

namespace hc {
namespace {

constexpr std::int64_t kDeviceInfoReplySize = 23;
constexpr std::uint8_t kModel72 = 2;

// Lowercase and without a leading zero: 5 gives "5" and 31 gives "1f".
std::string hex(std::uint8_t byte) {
    return QString::number(byte, 16).toStdString();
}

} // namespace

VibrationMeterDriver::VibrationMeterDriver(std::string portName)
    : SerialDriver(std::move(portName), Device::norvellSeno7X) {}

QCoro::Task<bool> VibrationMeterDriver::connect() {
    auto connecting = connectWith(Commands::cmdEstablishConnectionSeno, true);
    co_return co_await std::move(connecting);
}

QCoro::Task<bool> VibrationMeterDriver::eject() {
    auto ejecting = ejectWith(Commands::cmdEjectSeno);
    co_return co_await std::move(ejecting);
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
    const Bytes request = buildRequest(Commands::cmdReadDeviceInfoSeno, kTypeDeviceInfoRead);
    Bytes reply;
    {
        Transaction transaction(*this, "getDeviceInfo");
        logDebug(hexDump(request, "request"));
        // The reply is complete after 23 bytes, so the count must match the instrument's frame.
        auto pending = exchange(request, ExpectedReply{ReplyKind::none, kDeviceInfoReplySize});
        reply = co_await std::move(pending);
        logDebug(hexDump(reply, "received"));
    }
    const Bytes payload = checkVibrationReply(reply, request);
    ByteReader reader(payload);
    DeviceInfo info;
    // Any model byte other than 2 is reported as model 71.
    info.name = reader.u8() == kModel72 ? "Norvell-Seno 72" : "Norvell-Seno 71";
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            info.firmware += '.';
        }
        // Bytes 1, 2 and 31 give "1.2.1f".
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
    // Stored only after a successful eject, so a failure on the way leaves the cache empty and the
    // next call repeats the whole sequence.
    m_deviceInfo = info;
    co_return cachedDeviceInfo();
}

} // namespace hc
