/*
 * Carries one request and its reply over a serial port, opening the port before the write and
 * closing it afterwards, whatever the outcome. postRequest drives the cycle: openPort gets a
 * handle from the plugin and configures it, a reader delivers chunks through callbacks, and one
 * Completion wakes the suspended coroutine on success, failure or timeout. These steps share
 * m_isOpen and m_portHandle, so two requests on the same object must not overlap.
 */
#include "app/protocol/serial_transport.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "app/base/completion.h"
#include "app/base/errors.h"
#include "app/base/log.h"
#include "app/base/stack_trace.h"
#include "plugins/plugin_registry.h"
#include "plugins/serial_port/serial_port_plugin.h"

namespace hc {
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
    // A handle left over from an earlier failed open is dropped before the plugin is asked for a
    // new one.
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

QCoro::Task<Bytes> SerialTransport::postRequest(Bytes request, CompletionTest isComplete,
                                                std::optional<Millis> timeLimit) {
    // Set by the reader's callbacks: the reply is complete, the line fell silent or failed, or reading
    // failed; or by the time limit.
    Bytes buffer;
    Completion<> replied;
    std::unique_ptr<SerialPortReader> reader;
    try {
        openPort();
        reader = m_portHandle->createReader();
        const int written = m_isOpen ? m_portHandle->blockingWrite(request, kWriteTimeout) : -1;
        // Covers both a port that is not open and a write that returned -1. The caller gets an
        // empty reply instead of an exception, so the cleanup is done here and not in the catch
        // block.
        if (written == -1) {
            reader->close();
            closePort();
            releaseHandle();
            co_return Bytes{};
        }
        if (written != static_cast<int>(request.size())) {
            throw AppException("Only " + std::to_string(written) + " bytes sent.");
        }
        // The callbacks refer to buffer and isComplete in the coroutine frame, so the reader is
        // closed first on both ways out below.
        reader->listen(
            [&buffer, replied, &isComplete, cap = m_maxReplyBytes](Bytes chunk) {
                // Chunks arriving after the outcome is settled are dropped, so the buffer stays as
                // it was when the test accepted it.
                if (replied.isSet()) {
                    return;
                }
                buffer.insert(buffer.end(), chunk.begin(), chunk.end());
                try {
                    // Exactly cap bytes still pass; with the default of 67108864, byte 67108865
                    // fails. The throw is caught just below and handed to the Completion, so it
                    // surfaces at the co_await instead of unwinding into the reader.
                    if (buffer.size() > cap) {
                        throw AppException("Reply exceeds the limit of " + std::to_string(cap) + " bytes.");
                    }
                    if (!isComplete(buffer)) {
                        return;
                    }
                } catch (...) {
                    replied.fail(std::current_exception());
                    return;
                }
                replied.succeed();
            },
            [replied] { replied.succeed(); },
            [replied](const SerialPortError& error) { replied.fail(std::make_exception_ptr(error)); },
            kSilenceLimit);
        if (timeLimit) {
            const auto overtime = std::make_exception_ptr(AppException(
                "Reply exceeds the time limit of " + std::to_string(timeLimit->count()) + " ms."));
            auto waiting = replied.wait(*timeLimit, Outcome<>::failed(overtime));
            co_await std::move(waiting);
        } else {
            co_await replied;
        }
        reader->close();
        closePort();
        releaseHandle();
        co_return buffer;
    } catch (...) {
        logError("postRequest exception " + stackTraceText() + " " + describeCurrentException());
        if (reader) {
            reader->close();
        }
        closePort();
        releaseHandle();
        throw;
    }
}

} // namespace hc
