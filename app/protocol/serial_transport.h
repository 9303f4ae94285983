#pragma once
// One serial port reached by name. Every request is its own cycle: open at 115200 baud, write the frame
// (blocking, at most 1000 ms), collect the reply until the caller's completion test accepts it or the
// line has been silent for 1 s, close. No port stays open between requests.
#include <QCoro/QCoroTask>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/byte_io.h"
#include "app/base/scheduler.h"

namespace hc {

class SerialPort;
class SerialPortPlugin;

class SerialTransport {
public:
    // Answers whether the bytes received so far make a complete reply; must not keep the bytes.
    using CompletionTest = std::function<bool(const Bytes&)>;

    static constexpr int kBaudRate = 115200;
    static constexpr int kDataBits = 8;
    static constexpr Millis kWriteTimeout{1000};
    static constexpr Millis kSilenceLimit{1000};
    // A reply read until silence is bounded by this cap, far above the largest record an instrument
    // stores; reaching it fails the request instead of filling memory from a runaway line.
    static constexpr std::size_t kMaxReplyBytes = 64 * 1024 * 1024;
    // A line that keeps talking reaches the byte cap only after about 97 minutes; replies other than
    // record downloads are bounded by time as well. The largest of them (a list of cable names) takes
    // well under a second at 115200 baud.
    static constexpr Millis kReplyTimeLimit{30000};

    explicit SerialTransport(std::string portName = {});
    ~SerialTransport();
    SerialTransport(const SerialTransport&) = delete;
    SerialTransport& operator=(const SerialTransport&) = delete;

    const std::string& portName() const { return m_portName; }
    bool isOpen() const { return m_isOpen; }

    // The names of the USB serial ports that report a product text, without duplicates. Never fails:
    // a failure ends the listing with the names found so far.
    QCoro::Task<std::vector<std::string>> listUsbSerialPorts();

    // Gets a new handle for the port, opens and configures it (unless already open). Errors propagate.
    void openPort();
    void closePort();

    // Sends the request and returns every byte received (possibly none). Fails with the library's
    // error (a line that hangs up or errs while the reply is read ends it at once), "Only n bytes sent.",
    // the reply cap, or the time limit when one is given; the port is closed on every path.
    QCoro::Task<Bytes> postRequest(Bytes request, CompletionTest isComplete,
                                   std::optional<Millis> timeLimit = std::nullopt);

    // Test seam: a smaller reply cap.
    void setMaxReplyBytes(std::size_t cap) { m_maxReplyBytes = cap; }

private:
    std::shared_ptr<SerialPortPlugin> plugin() const;
    void releaseHandle();

    std::string m_portName;
    bool m_isOpen = false;
    std::unique_ptr<SerialPort> m_portHandle;
    std::size_t m_maxReplyBytes = kMaxReplyBytes;
};

} // namespace hc
