/*
 * Plays the kernel's usbdevfs for libusb: ioctls on a testbed device node become calls on a
 * simulated bootloader. add() describes the device to the testbed, then attaches a handler that
 * carries the device's Node as user data, and onIoctl() picks the answer by request code. A
 * control transfer runs to its end inside submit(), which stores the result in the URB and queues
 * it; a later reap() hands that URB back. The queue is shared between the two under the node's
 * mutex, and each queued URB holds a reference that reap() or the destructor gives up.
 */
#include "tests/updates/umockdev/usbdevfs_bench.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <sys/ioctl.h>

#include <linux/usbdevice_fs.h>
#include <umockdev.h>

namespace hc::test {
namespace {

// libusb's codes as the simulator returns them, and the errno usbdevfs gives for each.
int errnoOf(int code) {
    // Gives a positive errno for an ioctl that itself fails: a busy interface, -6, becomes EBUSY.
    // Codes not listed, a time-out among them, end as EIO.
    switch (code) {
    case -3:
        return EACCES;
    case -4:
        return ENODEV;
    case -5:
        return EINVAL;
    case -6:
        return EBUSY;
    case -9:
        return EPIPE;
    default:
        return EIO;
    }
}

// URB status codes of the kernel for a failed transfer.
int urbStatusOf(int code) {
    // Negative, unlike errnoOf(), because the kernel keeps -errno in a URB's status: a stalled
    // request, -9, becomes -EPIPE.
    switch (code) {
    case -4:
        return -ENODEV;
    case -7:
        return -ETIMEDOUT;
    case -9:
        return -EPIPE;
    default:
        return -EPROTO;
    }
}

// One bootloader's node: its handler and the URBs completed but not yet reaped.
struct Node {
    std::string devnode;
    // Shared with the test, so the handler can call it for as long as the node exists.
    std::shared_ptr<SimulatedDfuBootloader> bootloader;
    UMockdevIoctlBase* handler = nullptr;
    std::mutex mutex;
    // Oldest first. Each entry owns one reference, taken in submit().
    std::deque<UMockdevIoctlData*> completed;
};

// Follows the pointer stored at the start of arg to size bytes of the caller's memory. Null on
// failure; the error text is dropped because callers answer with an errno of their own.
UMockdevIoctlData* resolve(UMockdevIoctlData* arg, std::size_t size) {
    GError* error = nullptr;
    UMockdevIoctlData* data = umockdev_ioctl_data_resolve(arg, 0, size, &error);
    if (!data) {
        g_clear_error(&error);
    }
    return data;
}

// These requests pass a pointer to the number, not the number itself. An argument that cannot be
// read yields 0.
unsigned intArgument(UMockdevIoctlData* arg) {
    UMockdevIoctlData* data = resolve(arg, sizeof(unsigned));
    return data ? *reinterpret_cast<unsigned*>(data->data) : 0u;
}

// A negative result makes the ioctl return -1 with an errno, so -4 ends as -1 and ENODEV; zero or
// more is returned unchanged.
void finish(UMockdevIoctlClient* client, int result) {
    if (result < 0) {
        umockdev_ioctl_client_complete(client, -1, errnoOf(result));
    } else {
        umockdev_ioctl_client_complete(client, result, 0);
    }
}

// A control URB: the 8-byte setup packet, then wLength bytes of data.
void submit(Node& node, UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    UMockdevIoctlData* urbData = resolve(arg, sizeof(usbdevfs_urb));
    if (!urbData) {
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return;
    }
    auto* urb = reinterpret_cast<usbdevfs_urb*>(urbData->data);
    // The setup packet is read up to setup[7] below, so a shorter buffer has to be turned away
    // first.
    if (urb->type != USBDEVFS_URB_TYPE_CONTROL || urb->buffer_length < 8) {
        umockdev_ioctl_client_complete(client, -1, EINVAL);
        return;
    }
    GError* error = nullptr;
    // The data pointer is a field inside the URB, hence the resolve at that field's offset and
    // with the length the URB declares.
    UMockdevIoctlData* buffer = umockdev_ioctl_data_resolve(urbData, offsetof(usbdevfs_urb, buffer),
                                                            static_cast<gsize>(urb->buffer_length), &error);
    if (!buffer) {
        g_clear_error(&error);
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return;
    }
    std::uint8_t* setup = buffer->data;
    // USB sends 16-bit fields low byte first: bytes 00 08 mean 2048.
    const auto length = static_cast<std::size_t>(setup[6] | setup[7] << 8);
    // Keeps the span below inside the buffer: a wLength of 2048 needs a buffer_length of at least
    // 2056.
    if (8 + length > static_cast<std::size_t>(urb->buffer_length)) {
        umockdev_ioctl_client_complete(client, -1, EINVAL);
        return;
    }
    // The span lies directly behind the setup packet, so data read from the device lands where
    // libusb looks for it. No time-out is passed, as a URB carries none.
    const int result = node.bootloader->controlTransfer(
        setup[0], setup[1], static_cast<std::uint16_t>(setup[2] | setup[3] << 8),
        static_cast<std::uint16_t>(setup[4] | setup[5] << 8), std::span<std::uint8_t>(setup + 8, length),
        std::nullopt);
    // A failed transfer is still a successful submission: the ioctl returns 0 and the failure
    // shows in the status once the URB is reaped. The length counts data only, without the 8 setup
    // bytes.
    urb->status = result < 0 ? urbStatusOf(result) : 0;
    urb->actual_length = result < 0 ? 0 : result;
    {
        std::lock_guard lock(node.mutex);
        // Queued before the ioctl completes, so a reap that follows the submission finds it. The
        // extra reference keeps the URB alive beyond this request.
        node.completed.push_back(static_cast<UMockdevIoctlData*>(g_object_ref(urbData)));
    }
    umockdev_ioctl_client_complete(client, 0, 0);
}

// Hands back the oldest completed URB by setting the caller's pointer to it.
void reap(Node& node, UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    UMockdevIoctlData* urb = nullptr;
    {
        std::lock_guard lock(node.mutex);
        if (!node.completed.empty()) {
            urb = node.completed.front();
            node.completed.pop_front();
        }
    }
    if (!urb) {
        // EAGAIN is how usbdevfs says that no URB is ready.
        umockdev_ioctl_client_complete(client, -1, EAGAIN);
        return;
    }
    // The argument is the address of a pointer variable in the caller, which receives the URB it
    // once submitted.
    UMockdevIoctlData* slot = resolve(arg, sizeof(void*));
    if (!slot || !umockdev_ioctl_data_set_ptr(slot, 0, urb)) {
        // The URB has already left the queue, so its reference must be dropped on this path too.
        g_object_unref(urb);
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return;
    }
    g_object_unref(urb);
    umockdev_ioctl_client_complete(client, 0, 0);
}

gboolean onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer user) {
    Node& node = *static_cast<Node*>(user);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    const gulong request = umockdev_ioctl_client_get_request(client);
    if (request == USBDEVFS_SUBMITURB) {
        submit(node, client, arg);
    } else if (request == USBDEVFS_REAPURBNDELAY || request == USBDEVFS_REAPURB) {
        // Both variants get the same answer: the blocking one does not wait either, but returns
        // EAGAIN on an empty queue.
        reap(node, client, arg);
    } else if (request == USBDEVFS_DISCARDURB) {
        // Every URB completes at once, so there is nothing left to cancel.
        umockdev_ioctl_client_complete(client, -1, EINVAL);
    } else if (request == USBDEVFS_SETCONFIGURATION) {
        finish(client, node.bootloader->setConfiguration(static_cast<int>(intArgument(arg))));
    } else if (request == USBDEVFS_CLAIMINTERFACE) {
        finish(client, node.bootloader->claimInterface(static_cast<int>(intArgument(arg))));
    } else if (request == USBDEVFS_RELEASEINTERFACE) {
        finish(client, node.bootloader->releaseInterface(static_cast<int>(intArgument(arg))));
    } else if (request == USBDEVFS_GET_CAPABILITIES) {
        // No capability bit is set, so libusb is offered none of the optional usbdevfs features.
        UMockdevIoctlData* caps = resolve(arg, sizeof(std::uint32_t));
        if (caps) {
            *reinterpret_cast<std::uint32_t*>(caps->data) = 0;
        }
        umockdev_ioctl_client_complete(client, 0, 0);
    } else {
        umockdev_ioctl_client_complete(client, -1, ENOTTY);
    }
    // Marks the request as handled; each branch above has completed the client, directly or
    // through its helper.
    return TRUE;
}

// Two upper-case digits a byte without separators: 0x12, 0x01 becomes "1201". The three chars hold
// both digits and the terminator.
std::string hexBytes(const Bytes& bytes) {
    std::string text;
    char byte[3];
    for (std::uint8_t b : bytes) {
        std::snprintf(byte, sizeof byte, "%02X", b);
        text += byte;
    }
    return text;
}

} // namespace

struct UsbdevfsBench::Private {
    UMockdevTestbed* testbed = nullptr;
    // Held by pointer because each handler keeps the raw address of its Node, which must not move
    // when the vector grows.
    std::vector<std::unique_ptr<Node>> nodes;
};

std::unique_ptr<UsbdevfsBench> UsbdevfsBench::create() {
    auto d = std::make_unique<Private>();
    d->testbed = umockdev_testbed_new();
    // Only the preload library makes the testbed the process's /sys.
    if (!d->testbed || !umockdev_in_mock_environment()) {
        // A testbed can exist without the preload library, so it may have to be released here.
        if (d->testbed) {
            g_object_unref(d->testbed);
        }
        return nullptr;
    }
    return std::unique_ptr<UsbdevfsBench>(new UsbdevfsBench(std::move(d)));
}

UsbdevfsBench::UsbdevfsBench(std::unique_ptr<Private> p) : d(std::move(p)) {}

// Detaching comes first, so that no request reaches a node whose URBs and handler are being
// released. The testbed goes last because detaching needs it.
UsbdevfsBench::~UsbdevfsBench() {
    for (const auto& node : d->nodes) {
        umockdev_testbed_detach_ioctl(d->testbed, node->devnode.c_str(), nullptr);
        for (UMockdevIoctlData* urb : node->completed) {
            g_object_unref(urb);
        }
        g_object_unref(node->handler);
    }
    g_object_unref(d->testbed);
}

bool UsbdevfsBench::add(const std::shared_ptr<SimulatedDfuBootloader>& bootloader) {
    const auto& setup = bootloader->setup();
    char node[64];
    // Bus 1, address 5 gives "bus/usb/001/005", the zero-padded layout of the real /dev.
    std::snprintf(node, sizeof node, "bus/usb/%03u/%03u", setup.busNumber, setup.deviceAddress);
    const std::string port = std::to_string(setup.busNumber) + "-" + std::to_string(setup.deviceAddress);
    // Linux reserves 128 minors for each bus: bus 1, address 5 is minor 4, and bus 2, address 1 is
    // minor 128.
    const int minor = (setup.busNumber - 1) * 128 + (setup.deviceAddress - 1);
    // The port name is made from the address, so two bootloaders on one bus get separate entries
    // such as 1-5 and 1-6. The escaped \n stays as two characters in the description and stands
    // for the newline that ends a sysfs attribute.
    const std::string description =
        "P: /devices/usb" + std::to_string(setup.busNumber) + "/" + port + "\n" + "N: " + node + "\n" +
        "E: DEVNAME=/dev/" + node + "\n" + "E: DEVTYPE=usb_device\nE: SUBSYSTEM=usb\n" +
        "A: busnum=" + std::to_string(setup.busNumber) + "\\n\n" +
        "A: devnum=" + std::to_string(setup.deviceAddress) + "\\n\n" + "A: dev=189:" + std::to_string(minor) +
        "\\n\n" + "A: speed=12\\n\n" + "A: bConfigurationValue=" + std::to_string(setup.configurationValue) +
        "\\n\n" + "H: descriptors=" + hexBytes(bootloader->descriptors()) + "\n";
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(d->testbed, description.c_str(), &error)) {
        std::fprintf(stderr, "umockdev refused the device: %s\n", error ? error->message : "?");
        g_clear_error(&error);
        return false;
    }
    auto entry = std::make_unique<Node>();
    entry->bootloader = bootloader;
    entry->handler = umockdev_ioctl_base_new();
    g_signal_connect(entry->handler, "handle-ioctl", G_CALLBACK(onIoctl), entry.get());
    entry->devnode = std::string("/dev/") + node;
    if (!umockdev_testbed_attach_ioctl(d->testbed, entry->devnode.c_str(), entry->handler, &error)) {
        std::fprintf(stderr, "umockdev cannot handle %s: %s\n", entry->devnode.c_str(),
                     error ? error->message : "?");
        g_clear_error(&error);
        // The entry is not in the list yet, so the destructor would never release this handler.
        g_object_unref(entry->handler);
        return false;
    }
    d->nodes.push_back(std::move(entry));
    return true;
}

} // namespace hc::test
