#pragma once
// The real serial-port plug-in with a watch on how every reply ends: a reply that ends by the line's
// silence after bytes arrived did not end on its completion test, which fails the test unless the test
// reads until silence on purpose. Without it a wrong reply kind or size would only cost a second.
#include <memory>

#include "plugins/serial_port/serial_port_plugin.h"

namespace hc::test {

class WatchedSerialPorts : public SerialPortPlugin {
public:
    explicit WatchedSerialPorts(std::shared_ptr<SerialPortPlugin> library);
    // Wraps the libserialport plug-in and registers it under the serial-port name.
    static std::shared_ptr<WatchedSerialPorts> install();

    // Replies may end by silence (reads until silence, replies cut short on purpose).
    bool readsUntilSilence = false;

    std::vector<std::string> availablePorts() override { return m_library->availablePorts(); }
    std::unique_ptr<SerialPort> portByName(const std::string& name) override;

private:
    std::shared_ptr<SerialPortPlugin> m_library;
};

} // namespace hc::test
