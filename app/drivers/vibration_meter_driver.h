#pragma once
// "Norvell-Seno" (models 71 and 72): its own three one-byte commands with their own connect and eject
// frames and reply form, and an expected reply size of its own. It has no live read of its own; its
// channel count is left unset, so the common live read fails.
#include "app/drivers/serial_driver.h"

namespace hc {

class VibrationMeterDriver : public SerialDriver {
public:
    static constexpr std::uint8_t kTypeDeviceInfoRead = 0x0D;
    // The channels of its channel setup.
    static constexpr int searchChannelCount = 4;

    explicit VibrationMeterDriver(std::string portName);

    // Marks the driver connected whatever the instrument answers.
    QCoro::Task<bool> connect() override;
    QCoro::Task<bool> eject() override;
    // Connects, reads and ejects; hexadecimal firmware and serial number.
    QCoro::Task<DeviceInfo> getDeviceInfo() override;
    int channelCountForModel(const std::string& modelName) const override;

    std::int64_t ownExpectedReplySize() const { return m_ownExpectedReplySize; }

private:
    QCoro::Task<Bytes> exchange(Bytes frame);

    std::int64_t m_ownExpectedReplySize = 0;
};

} // namespace hc
