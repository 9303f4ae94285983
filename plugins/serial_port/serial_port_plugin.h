#pragma once
// The serial-port plug-in: lists the machine's serial ports and opens them for the transport. The real
// implementation binds libserialport; tests register a plug-in of their own under the same name.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/base/enum_names.h"
#include "app/base/errors.h"
#include "plugins/plugin.h"

namespace hc {

inline constexpr const char* kSerialPortPluginName = "serial_port";

// What went wrong with a port, independent of the system's error numbering.
HC_ENUM(SerialPortFailure, busy, permissionDenied, notFound, other)

// A failure reported by the serial library: the system's message and error number, and its kind.
// Text form: message + ", errno = " + number.
class SerialPortError : public Failure {
public:
    SerialPortError(std::string message, int errorCode, SerialPortFailure kind);
    int errorCode() const noexcept { return m_errorCode; }
    SerialPortFailure kind() const noexcept { return m_kind; }

    // The kind that a system error number stands for.
    static SerialPortFailure kindOfErrno(int errorNumber);

private:
    int m_errorCode;
    SerialPortFailure m_kind;
};

enum class SerialParity { none, odd, even };

// Receives bytes from an open port on a worker of its own and hands them, chunk by chunk, to the
// event loop. The silence limit is measured on the worker in real time.
class SerialPortReader {
public:
    virtual ~SerialPortReader() = default;
    // Starts listening: `onChunk` for every chunk received, then either `onSilence` once when no byte
    // came for `silence`, or `onFailure` once as soon as the line hangs up or errs (listening ends with
    // either). All run on the event loop.
    virtual void listen(std::function<void(std::vector<std::uint8_t>)> onChunk,
                        std::function<void()> onSilence,
                        std::function<void(const SerialPortError&)> onFailure,
                        std::chrono::milliseconds silence) = 0;
    // Stops listening; no callback runs after it returns.
    virtual void close() = 0;
};

// One library handle of a port, used for one open-close cycle; destroying it frees the handle.
class SerialPort {
public:
    virtual ~SerialPort() = default;
    virtual std::string name() const = 0;
    // The USB product text; none for a port that is not USB or reports none.
    virtual std::optional<std::string> usbProduct() const = 0;
    // Opens for reading and writing; false when the library refused (its error is kept for the next call).
    virtual bool open() = 0;
    // Sets baud rate, data bits and parity, leaving every other setting as the port has it. Throws
    // SerialPortError; on a port whose open failed it reports the open's error.
    virtual void configure(int baudRate, int dataBits, SerialParity parity) = 0;
    // Writes and waits at most `timeout`; the count of bytes written. Throws SerialPortError.
    virtual int blockingWrite(std::span<const std::uint8_t> data, std::chrono::milliseconds timeout) = 0;
    virtual bool close() = 0;
    // A reader on this (open) port; it must be closed before the port is.
    virtual std::unique_ptr<SerialPortReader> createReader() = 0;
};

class SerialPortPlugin : public Plugin {
public:
    std::string pluginName() const override { return kSerialPortPluginName; }
    // The names of all serial ports of the system, in the library's order. Throws SerialPortError.
    virtual std::vector<std::string> availablePorts() = 0;
    // A new handle for the port of that name; nothing is opened. Throws SerialPortError.
    virtual std::unique_ptr<SerialPort> portByName(const std::string& name) = 0;
};

std::shared_ptr<Plugin> createSerialPortPlugin();

} // namespace hc
