/*
 * Maps libusb result codes to the names libusb gives them, for readable messages.
 */
#include "app/updates/usb_backend.h"

namespace hc {

// The enum's underlying type is int, so casting an arbitrary code is well defined. One without an
// enumerator, such as -50, matches no case and ends at the last return.
std::string libUsbErrorName(int code) {
    switch (static_cast<LibUsbError>(code)) {
    case LibUsbError::success:
        return "LIBUSB_SUCCESS";
    case LibUsbError::io:
        return "LIBUSB_ERROR_IO";
    case LibUsbError::invalidParam:
        return "LIBUSB_ERROR_INVALID_PARAM";
    case LibUsbError::access:
        return "LIBUSB_ERROR_ACCESS";
    case LibUsbError::noDevice:
        return "LIBUSB_ERROR_NO_DEVICE";
    case LibUsbError::notFound:
        return "LIBUSB_ERROR_NOT_FOUND";
    case LibUsbError::busy:
        return "LIBUSB_ERROR_BUSY";
    case LibUsbError::timeout:
        return "LIBUSB_ERROR_TIMEOUT";
    case LibUsbError::overflow:
        return "LIBUSB_ERROR_OVERFLOW";
    case LibUsbError::pipe:
        return "LIBUSB_ERROR_PIPE";
    case LibUsbError::interrupted:
        return "LIBUSB_ERROR_INTERRUPTED";
    case LibUsbError::noMem:
        return "LIBUSB_ERROR_NO_MEM";
    case LibUsbError::notSupported:
        return "LIBUSB_ERROR_NOT_SUPPORTED";
    // Shares the final return with undefined codes. Without a default label, compilers can warn
    // when a new enumerator isn't handled.
    case LibUsbError::other:
        break;
    }
    return "LIBUSB_ERROR_OTHER";
}

} // namespace hc
