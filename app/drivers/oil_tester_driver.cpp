/*
 * Keeps a connected flag that connect sets and eject clears, and answers the same channel count
 * for every model.
 */
#include "app/drivers/oil_tester_driver.h"

namespace hc {

QCoro::Task<bool> OilTesterDriver::connect() {
    m_connected = true;
    co_return true;
}

QCoro::Task<bool> OilTesterDriver::eject() {
    m_connected = false;
    co_return false;
}

int OilTesterDriver::channelCountForModel(const std::string&) const {
    return channelCount;
}

} // namespace hc
