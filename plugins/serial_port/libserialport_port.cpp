#include "plugins/serial_port/libserialport_port.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <cerrno>
#include <cstring>
#include <libserialport.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace hc {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kWaitSlice{500};

// The library's failures carry the system's last error (errno on this platform); read it right after
// the failing call, before anything else can change it.
SerialPortError libraryError(std::optional<SerialPortFailure> kind = std::nullopt) {
    const int code = sp_last_error_code();
    char* text = sp_last_error_message();
    std::string message = text ? text : "Unknown error";
    sp_free_error_message(text);
    return SerialPortError(message, code, kind.value_or(SerialPortError::kindOfErrno(code)));
}

// A line that hung up or failed while a reply was read: not found when the device has gone (its node
// disappears with an unplugged instrument), otherwise the error as it came.
SerialPortError lineError(sp_port* port, int errorNumber) {
    const char* name = sp_get_port_name(port);
    if (name && ::access(name, F_OK) != 0) {
        return SerialPortError(std::strerror(ENODEV), ENODEV, SerialPortFailure::notFound);
    }
    return SerialPortError(std::strerror(errorNumber), errorNumber,
                           SerialPortError::kindOfErrno(errorNumber));
}

void post(std::function<void()> call) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
}

} // namespace

// State the worker shares with the event loop. The callbacks are touched on the event loop only.
struct LibSerialPortReader::Shared {
    std::atomic<bool> active{true};
    std::function<void(std::vector<std::uint8_t>)> onChunk;
    std::function<void()> onSilence;
    std::function<void(const SerialPortError&)> onFailure;
};

LibSerialPortReader::LibSerialPortReader(sp_port* port) : m_port(port) {}

LibSerialPortReader::~LibSerialPortReader() {
    close();
}

void LibSerialPortReader::listen(std::function<void(std::vector<std::uint8_t>)> onChunk,
                                 std::function<void()> onSilence,
                                 std::function<void(const SerialPortError&)> onFailure,
                                 std::chrono::milliseconds silence) {
    close();
    int portFd = -1;
    if (sp_get_port_handle(m_port, &portFd) != SP_OK || portFd < 0) {
        throw libraryError();
    }
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0) {
        throw SerialPortError("eventfd failed", errno, SerialPortFailure::other);
    }
    m_shared = std::make_shared<Shared>();
    m_shared->onChunk = std::move(onChunk);
    m_shared->onSilence = std::move(onSilence);
    m_shared->onFailure = std::move(onFailure);

    m_worker = std::thread([port = m_port, portFd, wakeFd = m_wakeFd, shared = m_shared, silence] {
        // A line that hangs up or errs ends the reading at once: an unplugged instrument is not silence.
        auto fail = [&shared](SerialPortError error) {
            post([shared, error = std::move(error)] {
                if (shared->active) {
                    shared->onFailure(error);
                }
            });
        };
        auto lastActivity = Clock::now();
        while (true) {
            const auto quiet =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastActivity);
            if (quiet >= silence) {
                post([shared] {
                    if (shared->active) {
                        shared->onSilence();
                    }
                });
                return;
            }
            const auto wait = std::min(kWaitSlice, silence - quiet);
            pollfd fds[2] = {{wakeFd, POLLIN, 0}, {portFd, POLLIN, 0}};
            const int ready = ::poll(fds, 2, static_cast<int>(wait.count()) + 1);
            if (ready < 0 && errno != EINTR) {
                fail(lineError(port, errno));
                return;
            }
            if (fds[0].revents != 0) {
                return;
            }
            if (fds[1].revents != 0) {
                const int waiting = sp_input_waiting(port);
                if (waiting > 0) {
                    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(waiting));
                    const int got = sp_nonblocking_read(port, chunk.data(), chunk.size());
                    if (got > 0) {
                        chunk.resize(static_cast<std::size_t>(got));
                        lastActivity = Clock::now();
                        post([shared, chunk = std::move(chunk)]() mutable {
                            if (shared->active) {
                                shared->onChunk(std::move(chunk));
                            }
                        });
                        continue;
                    }
                }
                if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
                    fail(lineError(port, EIO));
                    return;
                }
            }
        }
    });
}

void LibSerialPortReader::close() {
    if (m_shared) {
        m_shared->active = false;
    }
    if (m_worker.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(m_wakeFd, &one, sizeof one);
        m_worker.join();
    }
    if (m_wakeFd >= 0) {
        ::close(m_wakeFd);
        m_wakeFd = -1;
    }
}

LibSerialPort::LibSerialPort(sp_port* port) : m_port(port) {}

LibSerialPort::~LibSerialPort() {
    if (m_open) {
        close();
    }
    sp_free_port(m_port);
}

std::string LibSerialPort::name() const {
    const char* text = sp_get_port_name(m_port);
    return text ? text : "";
}

std::optional<std::string> LibSerialPort::usbProduct() const {
    const char* text = sp_get_port_usb_product(m_port);
    if (!text) {
        return std::nullopt;
    }
    return std::string(text);
}

bool LibSerialPort::open() {
    if (sp_open(m_port, SP_MODE_READ_WRITE) != SP_OK) {
        m_openError = libraryError();
        return false;
    }
    // Exclusive use, as serial tools take it: the terminal's exclusive mode turns away other openers
    // (root excepted), and an advisory lock on the device turns away every other holder of the lock,
    // root and a second handle of this process included.
    int fd = -1;
    if (sp_get_port_handle(m_port, &fd) == SP_OK && fd >= 0) {
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            sp_close(m_port);
            m_openError = SerialPortError(std::strerror(EBUSY), EBUSY, SerialPortFailure::busy);
            return false;
        }
        ::ioctl(fd, TIOCEXCL);
    }
    m_open = true;
    m_openError.reset();
    return true;
}

void LibSerialPort::configure(int baudRate, int dataBits, SerialParity parity) {
    if (!m_open) {
        // The library refuses a configuration of a port that is not open; the open's error stands.
        if (m_openError) {
            throw *m_openError;
        }
        throw SerialPortError("Port is not open", EBADF, SerialPortFailure::other);
    }
    sp_port_config* config = nullptr;
    if (sp_new_config(&config) != SP_OK) {
        throw libraryError();
    }
    const sp_parity spParity = parity == SerialParity::odd    ? SP_PARITY_ODD
                               : parity == SerialParity::even ? SP_PARITY_EVEN
                                                              : SP_PARITY_NONE;
    // A new configuration leaves every field unset, so stop bits, flow control, RTS and DTR stay.
    sp_set_config_baudrate(config, baudRate);
    sp_set_config_bits(config, dataBits);
    sp_set_config_parity(config, spParity);
    // This library version leaves XON/XOFF uninitialised in a new configuration; mark it unset as well.
    sp_set_config_xon_xoff(config, SP_XONXOFF_INVALID);
    const auto result = sp_set_config(m_port, config);
    std::optional<SerialPortError> error;
    if (result != SP_OK) {
        error = libraryError();
    }
    sp_free_config(config);
    if (error) {
        throw *error;
    }
}

int LibSerialPort::blockingWrite(std::span<const std::uint8_t> data, std::chrono::milliseconds timeout) {
    // The library returns the byte count in its error enumeration's type; an enumeration variable cannot
    // hold counts that are none of its values, so it is read as the integer it is.
    const int result =
        sp_blocking_write(m_port, data.data(), data.size(), static_cast<unsigned>(timeout.count()));
    if (result < 0) {
        throw libraryError();
    }
    return static_cast<int>(result);
}

bool LibSerialPort::close() {
    // The exclusive mode belongs to the terminal, not to this handle: give it up before closing.
    int fd = -1;
    if (m_open && sp_get_port_handle(m_port, &fd) == SP_OK && fd >= 0) {
        ::ioctl(fd, TIOCNXCL);
    }
    const bool closed = sp_close(m_port) == SP_OK;
    m_open = false;
    return closed;
}

std::unique_ptr<SerialPortReader> LibSerialPort::createReader() {
    return std::make_unique<LibSerialPortReader>(m_port);
}

std::vector<std::string> LibSerialPortPlugin::availablePorts() {
    sp_port** list = nullptr;
    if (sp_list_ports(&list) != SP_OK) {
        throw libraryError();
    }
    std::vector<std::string> names;
    for (int i = 0; list[i] != nullptr; ++i) {
        if (const char* name = sp_get_port_name(list[i])) {
            names.emplace_back(name);
        }
    }
    sp_free_port_list(list);
    return names;
}

std::unique_ptr<SerialPort> LibSerialPortPlugin::portByName(const std::string& name) {
    sp_port* port = nullptr;
    errno = 0;
    const auto result = sp_get_port_by_name(name.c_str(), &port);
    if (result != SP_OK) {
        // An argument failure here means the system knows no such port.
        throw libraryError(result == SP_ERR_ARG ? std::optional(SerialPortFailure::notFound) : std::nullopt);
    }
    return std::make_unique<LibSerialPort>(port);
}

} // namespace hc
