// A small X11 client for the host's end-to-end test: finds the top-level window of a title, grabs it to a
// PNG and asks it to close as a window manager would (WM_DELETE_WINDOW).
//   x11_window find TITLE SECONDS   prints the window id once a mapped window has that title
//   x11_window grab ID FILE.png
//   x11_window close ID
//   x11_window shape ID   prints "x y width height min-width min-height max-width max-height"
// Exit code 3: no X display could be reached.
#include <QImage>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

template <class T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T> Reply<T> reply(T* value) {
    return Reply<T>(value, &std::free);
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    auto r = reply(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::string title(xcb_connection_t* c, xcb_window_t window) {
    for (const auto& [property, type] :
         {std::pair{atom(c, "_NET_WM_NAME"), atom(c, "UTF8_STRING")},
          std::pair{xcb_atom_t(XCB_ATOM_WM_NAME), xcb_atom_t(XCB_ATOM_STRING)}}) {
        auto r = reply(
            xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1024), nullptr));
        if (r && xcb_get_property_value_length(r.get()) > 0) {
            return {static_cast<const char*>(xcb_get_property_value(r.get())),
                    static_cast<std::size_t>(xcb_get_property_value_length(r.get()))};
        }
    }
    return {};
}

xcb_window_t find(xcb_connection_t* c, xcb_window_t root, const std::string& wanted) {
    auto tree = reply(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree) {
        return XCB_NONE;
    }
    const auto* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        auto attributes =
            reply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr));
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
            title(c, children[i]) == wanted) {
            return children[i];
        }
    }
    return XCB_NONE;
}

int grab(xcb_connection_t* c, xcb_window_t window, const char* file) {
    auto geometry = reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    if (!geometry) {
        return 1;
    }
    auto image = reply(xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, geometry->width, geometry->height, ~0u),
        nullptr));
    if (!image || geometry->depth != 24) {
        return 1;
    }
    const QImage frame(xcb_get_image_data(image.get()), geometry->width, geometry->height,
                       QImage::Format_RGB32);
    std::printf("%dx%d\n", geometry->width, geometry->height);
    return frame.copy().save(QString::fromLocal8Bit(file)) ? 0 : 1;
}

// Position on the root window, size, and the size limits the program set in WM_NORMAL_HINTS (0 for a
// limit it did not set).
int shape(xcb_connection_t* c, xcb_window_t window, xcb_window_t root) {
    auto geometry = reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    auto position =
        reply(xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr));
    auto hints = reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, 18), nullptr));
    if (!geometry || !position || !hints || hints->format != 32 ||
        xcb_get_property_value_length(hints.get()) < 9 * 4) {
        return 1;
    }
    // WM_SIZE_HINTS: flags, x, y, width, height, min width, min height, max width, max height, ...
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(hints.get()));
    constexpr std::uint32_t kMinSize = 1u << 4;
    constexpr std::uint32_t kMaxSize = 1u << 5;
    const bool hasMin = values[0] & kMinSize;
    const bool hasMax = values[0] & kMaxSize;
    std::printf("%d %d %d %d %u %u %u %u\n", position->dst_x, position->dst_y, geometry->width,
                geometry->height, hasMin ? values[5] : 0u, hasMin ? values[6] : 0u, hasMax ? values[7] : 0u,
                hasMax ? values[8] : 0u);
    return 0;
}

int close(xcb_connection_t* c, xcb_window_t window) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(c, "WM_PROTOCOLS");
    event.data.data32[0] = atom(c, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    // A round trip before the disconnect: a server that sees the connection end first may drop the
    // request unread (close requests lost on a loaded machine).
    return reply(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: x11_window find TITLE SECONDS | grab ID FILE | shape ID | close ID\n");
        return 2;
    }
    // A connection refused is tried again for a few seconds before the display counts as absent.
    int screenNumber = 0;
    xcb_connection_t* c = nullptr;
    int error = 0;
    for (int attempt = 0; attempt < 50; ++attempt) {
        c = xcb_connect(nullptr, &screenNumber);
        error = xcb_connection_has_error(c);
        if (error == 0) {
            break;
        }
        xcb_disconnect(c);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (error != 0) {
        const char* display = std::getenv("DISPLAY");
        std::fprintf(stderr, "no X display (DISPLAY=%s, xcb error %d)\n", display ? display : "", error);
        return 3;
    }
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i) {
        xcb_screen_next(&it);
    }
    const xcb_window_t root = it.data->root;
    const std::string command = argv[1];
    int result = 2;
    if (command == "find" && argc == 4) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[3]));
        result = 1;
        while (std::chrono::steady_clock::now() < deadline) {
            if (const auto window = find(c, root, argv[2]); window != XCB_NONE) {
                std::printf("0x%x\n", window);
                result = 0;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    } else if (command == "grab" && argc == 4) {
        result = grab(c, static_cast<xcb_window_t>(std::strtoul(argv[2], nullptr, 16)), argv[3]);
    } else if (command == "shape" && argc == 3) {
        result = shape(c, static_cast<xcb_window_t>(std::strtoul(argv[2], nullptr, 16)), root);
    } else if (command == "close") {
        result = close(c, static_cast<xcb_window_t>(std::strtoul(argv[2], nullptr, 16)));
    }
    xcb_disconnect(c);
    return result;
}
