/*
 * Wraps the serial port plugin so that a test fails when a reply ends by silence instead of by its
 * own completion test. The plugin hands out wrapped ports, which pass their calls on and wrap the
 * readers they create; a reader counts the bytes that arrive and checks the count when silence is
 * reported. The `readsUntilSilence` flag is shared by reference all the way down, so the plugin
 * object must outlive its ports and readers.
 */
#include "tests/support/watched_serial_ports.h"

#include <gtest/gtest.h>

#include "plugins/plugin_registry.h"

namespace hc::test {
namespace {

class WatchedReader : public SerialPortReader {
public:
    WatchedReader(std::unique_ptr<SerialPortReader> reader, std::string name, const bool& readsUntilSilence)
        : m_reader(std::move(reader)), m_name(std::move(name)), m_readsUntilSilence(readsUntilSilence) {}

    void listen(std::function<void(std::vector<std::uint8_t>)> onChunk, std::function<void()> onSilence,
                std::function<void(const SerialPortError&)> onFailure,
                std::chrono::milliseconds silence) override {
        // Each listen starts a new count, owned by the two callbacks together and not by the
        // reader.
        auto received = std::make_shared<std::size_t>(0);
        m_reader->listen(
            [received, onChunk = std::move(onChunk)](std::vector<std::uint8_t> chunk) {
                *received += chunk.size();
                // Counted before this move, which may leave the chunk empty.
                onChunk(std::move(chunk));
            },
            [received, name = m_name, allowed = &m_readsUntilSilence, onSilence = std::move(onSilence)] {
                // Silence after 0 bytes is a line that never answered and passes; after 12 bytes
                // it fails the test unless the flag allows it. The flag is read now, not when
                // listening began.
                if (*received > 0 && !*allowed) {
                    // Records the failure without leaving the function, so the caller still gets
                    // its silence callback and goes on as it would unwatched.
                    ADD_FAILURE() << "The reply of " << *received << " bytes on " << name
                                  << " did not end on its completion test";
                }
                onSilence();
            },
            std::move(onFailure), silence);
    }
    void close() override { m_reader->close(); }

private:
    std::unique_ptr<SerialPortReader> m_reader;
    std::string m_name;
    const bool& m_readsUntilSilence;
};

class WatchedPort : public SerialPort {
public:
    WatchedPort(std::unique_ptr<SerialPort> port, const bool& readsUntilSilence)
        : m_port(std::move(port)), m_readsUntilSilence(readsUntilSilence) {}

    std::string name() const override { return m_port->name(); }
    std::optional<std::string> usbProduct() const override { return m_port->usbProduct(); }
    bool open() override { return m_port->open(); }
    void configure(int baudRate, int dataBits, SerialParity parity) override {
        m_port->configure(baudRate, dataBits, parity);
    }
    int blockingWrite(std::span<const std::uint8_t> data, std::chrono::milliseconds timeout) override {
        return m_port->blockingWrite(data, timeout);
    }
    bool close() override { return m_port->close(); }
    std::unique_ptr<SerialPortReader> createReader() override {
        return std::make_unique<WatchedReader>(m_port->createReader(), m_port->name(), m_readsUntilSilence);
    }

private:
    std::unique_ptr<SerialPort> m_port;
    const bool& m_readsUntilSilence;
};

} // namespace

WatchedSerialPorts::WatchedSerialPorts(std::shared_ptr<SerialPortPlugin> library)
    : m_library(std::move(library)) {}

std::shared_ptr<WatchedSerialPorts> WatchedSerialPorts::install() {
    auto library = std::dynamic_pointer_cast<SerialPortPlugin>(createSerialPortPlugin());
    auto watched = std::make_shared<WatchedSerialPorts>(library);
    // The registry gets the same object as the caller, who can therefore set the flag for ports
    // opened through the registry.
    PluginRegistry::instance().add(watched);
    return watched;
}

std::unique_ptr<SerialPort> WatchedSerialPorts::portByName(const std::string& name) {
    // Passes the member itself, so a later change also reaches ports already handed out.
    return std::make_unique<WatchedPort>(m_library->portByName(name), readsUntilSilence);
}

} // namespace hc::test
