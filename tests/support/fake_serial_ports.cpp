/*
 * Plays the far end of a serial line inside the test process. A write hands its frame to the
 * port's simulator, and the answer waits in the shared Port until a reader starts to listen, so
 * the write has to come before the read it feeds. The reader then queues the chunks on the
 * application's event loop, followed by a check that the reply was accepted, while a timer stands
 * for the line falling silent. Handles and readers share the Port by shared_ptr, and queued calls
 * share the reader's State, so either may be destroyed while calls are still queued.
 */
#include "tests/support/fake_serial_ports.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <cerrno>
#include <gtest/gtest.h>

#include "app/base/scheduler.h"

#include "plugins/plugin_registry.h"
#include "tests/support/test_helpers.h"

namespace hc::test {
namespace {

// Runs the call in a later turn of the event loop, in the order posted; the reader relies on that
// order to keep chunks ahead of its completion check. Needs a live QCoreApplication.
void post(std::function<void()> call) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
}

// Delivers the pending reply on the event loop and falls silent 1 s later on the virtual clock (a
// chattering line restarts the limit with every byte). A reply that its completion test does not accept fails
// the test at once, unless the port reads until silence: a wrong reply kind or size must not pass unseen.
class FakeReader : public SerialPortReader {
public:
    FakeReader(std::string name, std::shared_ptr<FakeSerialPorts::Port> port)
        : m_name(std::move(name)), m_port(std::move(port)) {}
    ~FakeReader() override { close(); }

    void listen(std::function<void(Bytes)> onChunk, std::function<void()> onSilence,
                std::function<void(const SerialPortError&)>, std::chrono::milliseconds silence) override {
        // The queued calls hold the State themselves, so a callback may destroy the reader while
        // later chunks are still queued.
        auto state = m_state;
        state->onChunk = std::move(onChunk);
        state->onSilence = std::move(onSilence);
        state->silence = silence;
        // Takes the reply out of the port, so a second reader cannot receive it again.
        const auto reply = std::exchange(m_port->pendingReply, std::nullopt);
        const auto chunks = reply ? chunkReply(*reply, m_port->delivery) : std::vector<Bytes>{};
        for (const auto& chunk : chunks) {
            post([state, chunk, port = m_port] {
                // With a 100-byte reply in chunks of 64, a reader that closes on the first chunk
                // leaves 36 bytes counted here.
                if (!state->deliver(chunk)) {
                    port->undeliveredBytes += chunk.size();
                }
            });
        }
        // Queued after the last chunk: a reader that accepted the reply has closed by then and is
        // no longer active.
        if (!chunks.empty() && !m_port->readsUntilSilence && !m_port->chatterPeriod) {
            post([state, name = m_name, size = reply->size()] {
                if (state->active) {
                    ADD_FAILURE() << "The reply of " << size << " bytes on " << name
                                  << " did not end on its completion test";
                    state->end();
                }
            });
        }
        if (m_port->chatterPeriod) {
            state->chatter = Scheduler::instance().periodic(*m_port->chatterPeriod, [state] {
                // Armed before delivery, because the chunk may make its receiver close the reader,
                // and arming afterwards would leave a timer on a stopped State.
                state->armSilence();
                state->deliver(Bytes{0x55});
            });
        }
        // Armed even without a reply; on a line that does not chatter, this is how an unanswered
        // request times out.
        state->armSilence();
        // The silence is due on the test's virtual clock, which goes with the test: a read the test leaves
        // waiting ends as a silent line once the test is over, so whatever waits on it ends too.
        const std::weak_ptr<State> weak(state);
        // Held weakly, so this registration does not prolong the State's life; a State that is
        // gone or stopped counts as no longer waiting.
        endAtTestEnd(
            [weak] {
                if (const auto left = weak.lock()) {
                    left->end();
                }
            },
            [weak] {
                const auto left = weak.lock();
                return left && left->active;
            });
    }

    void close() override { m_state->stop(); }

private:
    // What queued calls and timers work on after the reader may be gone. `active` only ever goes
    // from true to false, so one State serves one read.
    struct State : std::enable_shared_from_this<State> {
        bool active = true;
        std::function<void(Bytes)> onChunk;
        std::function<void()> onSilence;
        Millis silence{1000};
        std::unique_ptr<TimerHandle> silenceTimer;
        std::unique_ptr<TimerHandle> chatter;

        // As the real reader does, the silence is queued behind the chunks already received.
        void armSilence() {
            // The timer may capture plain `this` because the State owns it, but the queued call
            // needs shared ownership to survive until it runs.
            silenceTimer = Scheduler::instance().singleShot(
                silence, [this] { post([self = shared_from_this()] { self->end(); }); });
        }
        // False when the reader had closed before the chunk came.
        bool deliver(const Bytes& chunk) {
            if (!active) {
                return false;
            }
            onChunk(chunk);
            return true;
        }
        void end() {
            if (!active) {
                return;
            }
            // Copied and stopped first: the callback may close or destroy the reader, and a second
            // end() must find nothing left to report.
            auto silent = onSilence;
            stop();
            silent();
        }
        void stop() {
            active = false;
            silenceTimer.reset();
            chatter.reset();
        }
    };

    std::string m_name;
    std::shared_ptr<FakeSerialPorts::Port> m_port;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

class FakePort : public SerialPort {
public:
    FakePort(std::string name, std::shared_ptr<FakeSerialPorts::Port> port)
        : m_name(std::move(name)), m_port(std::move(port)) {}
    // Closes only when still open, so an explicit close() is not counted twice in closeCount.
    ~FakePort() override {
        if (m_open) {
            close();
        }
    }

    std::string name() const override { return m_name; }
    std::optional<std::string> usbProduct() const override { return m_port->usbProduct; }

    bool open() override {
        if (m_port->openError || m_port->openFailsSilently) {
            return false;
        }
        m_open = true;
        m_port->isOpen = true;
        ++m_port->openCount;
        return true;
    }

    void configure(int, int, SerialParity) override {
        // open() only returns false; the error behind a refusal comes out here, when the caller
        // configures the port that did not open.
        if (!m_open && m_port->openError) {
            throw *m_port->openError;
        }
    }

    int blockingWrite(std::span<const std::uint8_t> data, std::chrono::milliseconds) override {
        // Thrown before anything is recorded, so a failed write leaves `written` and the pending
        // reply as they were.
        if (m_port->writeError) {
            throw *m_port->writeError;
        }
        Bytes frame(data.begin(), data.end());
        // With a limit of 5, a 12-byte frame is recorded, answered and reported as its first 5
        // bytes.
        if (m_port->writeLimit && *m_port->writeLimit < static_cast<int>(frame.size())) {
            frame.resize(static_cast<std::size_t>(*m_port->writeLimit));
        }
        m_port->written.push_back(frame);
        if (m_port->historyLimit && m_port->written.size() > *m_port->historyLimit) {
            m_port->written.erase(m_port->written.begin(),
                                  m_port->written.end() - static_cast<std::ptrdiff_t>(*m_port->historyLimit));
        }
        if (m_port->onWrite) {
            m_port->onWrite(frame);
        }
        // Replaces a reply nobody read, also with nothing when the simulator has no answer, so a
        // reader only gets the answer to the latest write.
        m_port->pendingReply = m_port->simulator ? m_port->simulator->answer(frame) : std::nullopt;
        return static_cast<int>(frame.size());
    }

    bool close() override {
        m_open = false;
        m_port->isOpen = false;
        ++m_port->closeCount;
        return true;
    }

    std::unique_ptr<SerialPortReader> createReader() override {
        return std::make_unique<FakeReader>(m_name, m_port);
    }

private:
    std::string m_name;
    std::shared_ptr<FakeSerialPorts::Port> m_port;
    bool m_open = false;
};

} // namespace

std::shared_ptr<FakeSerialPorts> FakeSerialPorts::install() {
    auto plugin = std::make_shared<FakeSerialPorts>();
    PluginRegistry::instance().add(plugin);
    return plugin;
}

FakeSerialPorts::Port& FakeSerialPorts::addPort(const std::string& name) {
    auto& slot = m_ports[name];
    // Adding a name again starts a fresh Port and lists the name twice; handles opened earlier
    // keep the old Port.
    slot = std::make_shared<Port>();
    listing.push_back(name);
    return *slot;
}

FakeSerialPorts::Port& FakeSerialPorts::port(const std::string& name) {
    // An unknown name throws std::out_of_range.
    return *m_ports.at(name);
}

std::vector<std::string> FakeSerialPorts::availablePorts() {
    if (listingError) {
        throw *listingError;
    }
    return listing;
}

std::unique_ptr<SerialPort> FakeSerialPorts::portByName(const std::string& name) {
    // Looks at the added ports, not at `listing`, so a name that is merely listed fails to open
    // like a device that was unplugged.
    auto it = m_ports.find(name);
    if (it == m_ports.end()) {
        throw SerialPortError("No such file or directory", ENOENT, SerialPortFailure::notFound);
    }
    return std::make_unique<FakePort>(name, it->second);
}

} // namespace hc::test
