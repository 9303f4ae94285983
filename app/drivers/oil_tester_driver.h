#pragma once
// "Gora 3", the Bluetooth LE oil tester: no port and no protocol session. Its samples arrive as
// notifications handled by the Bluetooth link, so connect and eject exchange nothing.
#include "app/protocol/device_driver.h"

namespace hc {

class OilTesterDriver : public DeviceDriver {
public:
    // Its two channels: temperature and total polar matter.
    static constexpr int channelCount = 2;

    bool connected() const override { return m_connected; }
    bool transactionActive() const override { return false; }
    // Sets `connected`; true.
    QCoro::Task<bool> connect() override;
    // Clears `connected`; false.
    QCoro::Task<bool> eject() override;
    int channelCountForModel(const std::string& modelName) const override;

private:
    bool m_connected = false;
};

} // namespace hc
