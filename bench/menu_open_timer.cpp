// Times a tray menu the way a user opens it: a button press on the icon (sent through XTest)
// until the X server maps the menu's window, read from the root window's map notifications, so
// that no tool's own start-up or sleeps count. The icon is the one window embedded in the tray
// host (it carries _XEMBED_INFO and is not a top-level window). Each menu is closed with Escape
// before the next press.
//
// Usage: menu_open_timer RUNS      (DISPLAY names the server)
// Prints one line: "first <ms> median <ms> max <ms> runs <n>".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <poll.h>
#include <thread>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace
{

using Clock = std::chrono::steady_clock;
constexpr xcb_keycode_t escapeKey = 9; // the standard evdev keymap of Xvfb

template <typename T> std::unique_ptr<T, decltype(&std::free)> owned(T* reply)
{
    return {reply, &std::free};
}

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    auto reply = owned(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 1, uint16_t(std::char_traits<char>::length(name)), name), nullptr));
    return reply ? reply->atom : XCB_NONE;
}

// The embedded tray icon below `window`, depth first.
xcb_window_t findIcon(xcb_connection_t* c, xcb_window_t root, xcb_window_t window,
                      xcb_atom_t xembed)
{
    auto tree = owned(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
    if (!tree)
        return XCB_NONE;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const xcb_window_t child = children[i];
        if (window != root) {
            auto property = owned(xcb_get_property_reply(
                c, xcb_get_property(c, 0, child, xembed, XCB_GET_PROPERTY_TYPE_ANY, 0, 2),
                nullptr));
            auto attributes = owned(
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, child), nullptr));
            if (property && property->type != XCB_NONE && attributes &&
                attributes->map_state == XCB_MAP_STATE_VIEWABLE)
                return child;
        }
        if (const xcb_window_t found = findIcon(c, root, child, xembed))
            return found;
    }
    return XCB_NONE;
}

// The next event, or none after `limit`.
xcb_generic_event_t* nextEvent(xcb_connection_t* c, std::chrono::milliseconds limit)
{
    const auto end = Clock::now() + limit;
    for (;;) {
        if (xcb_generic_event_t* event = xcb_poll_for_event(c))
            return event;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0)
            return nullptr;
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        poll(&fd, 1, int(left.count()));
    }
}

void fake(xcb_connection_t* c, uint8_t type, uint8_t detail, int16_t x = 0, int16_t y = 0)
{
    xcb_test_fake_input(c, type, detail, XCB_CURRENT_TIME, XCB_NONE, x, y, 0);
    xcb_flush(c);
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 20;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "menu_open_timer: no X server\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_window_t icon = findIcon(c, root, root, atom(c, "_XEMBED_INFO"));
    if (icon == XCB_NONE) {
        std::fprintf(stderr, "menu_open_timer: no tray icon\n");
        return 1;
    }
    auto geometry = owned(xcb_get_geometry_reply(c, xcb_get_geometry(c, icon), nullptr));
    auto where = owned(xcb_translate_coordinates_reply(
        c,
        xcb_translate_coordinates(c, icon, root, int16_t(geometry->width / 2),
                                  int16_t(geometry->height / 2)),
        nullptr));
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);

    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        fake(c, XCB_MOTION_NOTIFY, 0, where->dst_x, where->dst_y);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        while (xcb_generic_event_t* stale = xcb_poll_for_event(c))
            std::free(stale);
        const auto pressed = Clock::now();
        fake(c, XCB_BUTTON_PRESS, 1);
        fake(c, XCB_BUTTON_RELEASE, 1);
        xcb_window_t menu = XCB_NONE;
        while (menu == XCB_NONE) {
            auto event = owned(nextEvent(c, std::chrono::milliseconds(5000)));
            if (!event) {
                std::fprintf(stderr, "menu_open_timer: no menu within 5 s (run %d)\n", run + 1);
                return 1;
            }
            if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY)
                continue;
            const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event.get());
            auto size = owned(xcb_get_geometry_reply(c, xcb_get_geometry(c, map->window), nullptr));
            if (map->override_redirect && size && size->height > 40)
                menu = map->window;
        }
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - pressed).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // drawn, as a user sees it
        fake(c, XCB_KEY_PRESS, escapeKey);
        fake(c, XCB_KEY_RELEASE, escapeKey);
        for (bool closed = false; !closed;) {
            auto event = owned(nextEvent(c, std::chrono::milliseconds(3000)));
            if (!event) {
                std::fprintf(stderr, "menu_open_timer: the menu did not close (run %d)\n", run + 1);
                return 1;
            }
            closed = (event->response_type & 0x7f) == XCB_UNMAP_NOTIFY &&
                     reinterpret_cast<xcb_unmap_notify_event_t*>(event.get())->window == menu;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const double first = times.front();
    std::sort(times.begin(), times.end());
    const double median = times.size() % 2
                              ? times[times.size() / 2]
                              : (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2;
    std::printf("first %.1f median %.1f max %.1f runs %zu\n", first, median, times.back(),
                times.size());
    xcb_disconnect(c);
    return 0;
}
