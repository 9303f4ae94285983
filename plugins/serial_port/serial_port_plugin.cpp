/*
 * Sorts system error numbers into port failure kinds, builds the error's two texts, and creates
 * the libserialport plug-in.
 */
#include "plugins/serial_port/serial_port_plugin.h"

#include <cerrno>

#include "plugins/serial_port/libserialport_port.h"

namespace hc {

// The message feeds two arguments whose evaluation order is unspecified, so it must not be moved
// into the first.
SerialPortError::SerialPortError(std::string message, int errorCode, SerialPortFailure kind)
    : Failure(message, message + ", errno = " + std::to_string(errorCode)), m_errorCode(errorCode),
      m_kind(kind) {}

SerialPortFailure SerialPortError::kindOfErrno(int errorNumber) {
    switch (errorNumber) {
    case EBUSY:
        return SerialPortFailure::busy;
    case EACCES:
    case EPERM:
        return SerialPortFailure::permissionDenied;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return SerialPortFailure::notFound;
    default:
        return SerialPortFailure::other;
    }
}

std::shared_ptr<Plugin> createSerialPortPlugin() {
    return std::make_shared<LibSerialPortPlugin>();
}

} // namespace hc
