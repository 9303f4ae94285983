#include "app/protocol/serial_transport.h"

#include <algorithm>
#include <coroutine>
#include <exception>
#include <utility>

#include "app/base/errors.h"
#include "app/base/log.h"
#include "app/base/stack_trace.h"
#include "plugins/plugin_registry.h"
#include "plugins/serial_port/serial_port_plugin.h"

namespace hc {
namespace {

// One request's reply: filled by the reader's callbacks, awaited by postRequest.
struct PendingReply {
    Bytes buffer;
    bool done = false;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;

    // Ends the wait; the resumed request runs on, so the caller must not touch this object afterwards.
    void finish() {
        if (done) {
            return;
        }
        done = true;
        if (auto handle = std::exchange(waiter, {})) {
            handle.resume();
        }
    }

    auto wait() {
        struct Awaiter {
            PendingReply& reply;
            bool await_ready() const noexcept { return reply.done; }
            void await_suspend(std::coroutine_handle<> handle) noexcept { reply.waiter = handle; }
            void await_resume() const noexcept {}
        };
        return Awaiter{*this};
    }
};

} // namespace

SerialTransport::SerialTransport(std::string portName) : m_portName(std::move(portName)) {}

SerialTransport::~SerialTransport() {
    closePort();
    releaseHandle();
}

std::shared_ptr<SerialPortPlugin> SerialTransport::plugin() const {
    return PluginRegistry::instance().get<SerialPortPlugin>(kSerialPortPluginName);
}

QCoro::Task<std::vector<std::string>> SerialTransport::listUsbSerialPorts() {
    std::vector<std::string> names;
    try {
        auto ports = plugin();
        for (const auto& name : ports->availablePorts()) {
            auto handle = ports->portByName(name);
            if (!handle->usbProduct()) {
                continue;
            }
            if (std::find(names.begin(), names.end(), name) == names.end()) {
                names.push_back(name);
            }
        }
    } catch (const std::exception& e) {
        logError("Not able to access port " + m_portName + " \n ex", &e);
    }
    co_return names;
}

void SerialTransport::openPort() {
    if (m_isOpen) {
        return;
    }
    releaseHandle();
    m_portHandle = plugin()->portByName(m_portName);
    m_isOpen = m_portHandle->open();
    // Refused when the open failed: the open's error reaches the caller from here.
    m_portHandle->configure(kBaudRate, kDataBits, SerialParity::none);
}

void SerialTransport::closePort() {
    if (m_portHandle && m_isOpen) {
        m_portHandle->close();
    }
    m_isOpen = false;
}

void SerialTransport::releaseHandle() {
    m_portHandle.reset();
}

QCoro::Task<Bytes> SerialTransport::postRequest(Bytes request, CompletionTest isComplete) {
    PendingReply reply;
    std::unique_ptr<SerialPortReader> reader;
    std::exception_ptr failure;
    try {
        openPort();
        reader = m_portHandle->createReader();
        const int written = m_isOpen ? m_portHandle->blockingWrite(request, kWriteTimeout) : -1;
        if (written == -1) {
            reader->close();
            closePort();
            releaseHandle();
            co_return Bytes{};
        }
        if (written != static_cast<int>(request.size())) {
            throw AppException("Only " + std::to_string(written) + " bytes sent.");
        }
        reader->listen(
            [&reply, &isComplete, cap = m_maxReplyBytes](Bytes chunk) {
                if (reply.done) {
                    return;
                }
                reply.buffer.insert(reply.buffer.end(), chunk.begin(), chunk.end());
                try {
                    if (reply.buffer.size() > cap) {
                        throw AppException("Reply exceeds the limit of " + std::to_string(cap) + " bytes.");
                    }
                    if (!isComplete(reply.buffer)) {
                        return;
                    }
                } catch (...) {
                    reply.error = std::current_exception();
                }
                reply.finish();
            },
            [&reply] { reply.finish(); }, kSilenceLimit);
        co_await reply.wait();
        reader->close();
        if (reply.error) {
            std::rethrow_exception(reply.error);
        }
        closePort();
        releaseHandle();
        co_return std::move(reply.buffer);
    } catch (...) {
        failure = std::current_exception();
    }
    std::string text = "Unknown error";
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        text = describe(e);
    } catch (...) {
    }
    logError("postRequest exception " + stackTraceText() + " " + text);
    if (reader) {
        reader->close();
    }
    closePort();
    releaseHandle();
    std::rethrow_exception(failure);
}

} // namespace hc
