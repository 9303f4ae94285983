#pragma once
// The serial-port plug-in on libserialport: port listing with USB details, open, configuration,
// blocking write, and a reader worker that polls the port and posts each chunk to the event loop.
#include <atomic>
#include <optional>
#include <thread>

#include "plugins/serial_port/serial_port_plugin.h"

struct sp_port;

namespace hc {

class LibSerialPortReader : public SerialPortReader {
public:
    explicit LibSerialPortReader(sp_port* port);
    ~LibSerialPortReader() override;
    void listen(std::function<void(std::vector<std::uint8_t>)> onChunk, std::function<void()> onSilence,
                std::function<void(const SerialPortError&)> onFailure,
                std::chrono::milliseconds silence) override;
    void close() override;

    struct Shared;

private:
    sp_port* m_port;
    int m_wakeFd = -1;
    std::thread m_worker;
    std::shared_ptr<Shared> m_shared;
};

class LibSerialPort : public SerialPort {
public:
    explicit LibSerialPort(sp_port* port);
    ~LibSerialPort() override;
    std::string name() const override;
    std::optional<std::string> usbProduct() const override;
    bool open() override;
    void configure(int baudRate, int dataBits, SerialParity parity) override;
    int blockingWrite(std::span<const std::uint8_t> data, std::chrono::milliseconds timeout) override;
    bool close() override;
    std::unique_ptr<SerialPortReader> createReader() override;

private:
    sp_port* m_port;
    bool m_open = false;
    // The error of a refused open, reported by the configuration that follows it.
    std::optional<SerialPortError> m_openError;
};

class LibSerialPortPlugin : public SerialPortPlugin {
public:
    std::vector<std::string> availablePorts() override;
    std::unique_ptr<SerialPort> portByName(const std::string& name) override;
};

} // namespace hc
