#pragma once
// The pseudo-terminal bench: simulated instruments that the real libserialport lists and opens as USB
// serial ports. It works only inside runInPrivateNamespaces (private /tmp, /dev and /sys/class/tty, so
// nothing shows on the host and the machine's real ports are out of reach) and in an executable linked
// with the ioctl interposer, which answers the modem-line requests a pty refuses.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/base/scheduler.h"
#include "tests/support/instrument_simulator.h"

namespace hc::test {

// Runs `body` in a child process inside new mount and PID namespaces, after replacing /tmp, /dev and
// /sys/class/tty with private, empty copies. Returns the body's exit code, or 77 (skipped) where the
// namespaces are not allowed. Call it from main before any thread is started.
int runInPrivateNamespaces(const std::function<int()>& body);

// Adds a tty to the private /sys/class/tty: a USB one (with its device's USB attributes, the product
// text only when given) or a platform one (not USB). No device node is created.
void addSysfsTty(const std::string& ttyName, bool usb, const std::optional<std::string>& usbProduct);
// Removes a tty from the private /sys/class/tty, or every tty when no name is given.
void removeSysfsTty(const std::optional<std::string>& ttyName = std::nullopt);

// A simulated instrument on a pty, reachable as /dev/<ttyName>. Its thread answers each frame it reads
// (a frame ends when the line has been quiet for 20 ms) through the simulator, chunk by chunk.
class PtyInstrument {
public:
    PtyInstrument(std::string ttyName, std::optional<std::string> usbProduct,
                  std::shared_ptr<InstrumentSimulator> simulator);
    ~PtyInstrument();
    PtyInstrument(const PtyInstrument&) = delete;
    PtyInstrument& operator=(const PtyInstrument&) = delete;

    std::string portName() const { return "/dev/" + m_ttyName; }
    InstrumentSimulator& simulator() { return *m_simulator; }
    // How the following replies travel: the chunking and the real-time gap between chunks.
    void setDelivery(Delivery delivery, Millis gap = Millis(0));
    // As when the instrument is pulled out: its device node and tty entry go and the line hangs up.
    // Nothing is answered afterwards.
    void unplug();
    // The line hangs up in place: every open of it is hung up, the device node stays.
    void hangUp();
    // For each frame received, in order: whether the terminal was in exclusive mode then.
    std::vector<bool> exclusiveAtFrames() const;
    // Whether the terminal is in exclusive mode now.
    bool exclusiveNow() const;

private:
    void run();
    void stopThread();
    void removeNode();

    std::string m_ttyName;
    std::shared_ptr<InstrumentSimulator> m_simulator;
    int m_master = -1;
    int m_slave = -1; // held open so the line never hangs up between requests
    int m_wakeFd = -1;
    std::atomic<int> m_delivery{static_cast<int>(Delivery::whole)};
    std::atomic<long> m_gapMs{0};
    std::thread m_thread;
    bool m_nodeRemoved = false;
    mutable std::mutex m_exclusiveMutex;
    std::vector<bool> m_exclusiveAtFrames;
};

} // namespace hc::test
