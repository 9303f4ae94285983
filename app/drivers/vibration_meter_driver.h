#pragma once
// "Norvell-Seno" (models 71 and 72): its own three one-byte commands with their own connect and eject
// frames and reply form, whose replies are complete at a byte count. It has no live read of its own; its
// channel count is left unset, so the common live read fails.
#include "app/drivers/serial_driver.h"

namespace hc {

class VibrationMeterDriver : public SerialDriver {
public:
    static constexpr FrameType kTypeDeviceInfoRead{0x0D};

    explicit VibrationMeterDriver(std::string portName);

    // The session's connect with its own frame; marks the driver connected whatever the instrument
    // answers.
    QCoro::Task<bool> connect() override;
    // The session's eject with its own frame.
    QCoro::Task<bool> eject() override;
    // Connects, reads and ejects; hexadecimal firmware and serial number.
    QCoro::Task<DeviceInfo> getDeviceInfo() override;
};

} // namespace hc
