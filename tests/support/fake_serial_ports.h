#pragma once
// Serial ports simulated in process, registered as the serial-port plug-in so the real transport (and
// every driver above it) runs unchanged: each port answers a written frame through its simulator and
// delivers the reply on the event loop in the chosen chunking. Faults of the library (open refused,
// short write) can be set per port. The line falls silent 1 s after the last chunk on the virtual clock
// (tests install one); every reply must end on its completion test before that, or the test fails.
// A read still waiting when the test ends falls silent then.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/scheduler.h"
#include "plugins/serial_port/serial_port_plugin.h"
#include "tests/support/instrument_simulator.h"

namespace hc::test {

class FakeSerialPorts : public SerialPortPlugin {
public:
    struct Port {
        std::optional<std::string> usbProduct = std::string("Simulated instrument");
        std::shared_ptr<InstrumentSimulator> simulator = std::make_shared<InstrumentSimulator>();
        Delivery delivery = Delivery::whole;
        // Open refused: with an error the library reports, or without one.
        std::optional<SerialPortError> openError;
        bool openFailsSilently = false;
        // A write that stops after this many bytes.
        std::optional<int> writeLimit;
        std::optional<SerialPortError> writeError;
        // Replies on this port may end by silence (reads until silence, replies cut short on purpose).
        bool readsUntilSilence = false;
        // A line that keeps talking: after the reply, one byte every period, never silent.
        std::optional<Millis> chatterPeriod;
        // Called with every frame written, before the simulator answers it (the exchange is under way).
        std::function<void(const Bytes&)> onWrite;

        // Observed by tests.
        bool isOpen = false;
        int openCount = 0;
        int closeCount = 0;
        std::vector<Bytes> written;
        // Keeps only the newest this many frames in `written` (a run of hours); all of them when unset.
        std::optional<std::size_t> historyLimit;
        // Reply bytes dropped because the reader had closed before they arrived.
        std::size_t undeliveredBytes = 0;
        // The reply waiting for a reader.
        std::optional<Bytes> pendingReply;
    };

    // Creates the plug-in and registers it under the serial-port name (replacing what was there).
    static std::shared_ptr<FakeSerialPorts> install();

    // Adds a port (also to the listing) and returns it for setting up.
    Port& addPort(const std::string& name);
    Port& port(const std::string& name);
    // The names the listing reports, in order; may repeat a name or name an unknown port.
    std::vector<std::string> listing;
    // The listing itself fails with this error.
    std::optional<SerialPortError> listingError;

    std::vector<std::string> availablePorts() override;
    std::unique_ptr<SerialPort> portByName(const std::string& name) override;

private:
    std::map<std::string, std::shared_ptr<Port>> m_ports;
};

} // namespace hc::test
