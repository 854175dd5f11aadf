// A helper of the real-window test: asks a window whether its program
// answers, as a desktop does before it offers to force-quit it.
//   wmping WINDOW SECONDS   sends WINDOW the window manager's ping
//                           (_NET_WM_PING) every 20 ms for SECONDS seconds,
//                           one at a time, each answered before the next;
//                           prints "pings N longest MS" with the slowest
//                           answer in milliseconds. Exits 1 when a ping goes
//                           unanswered for two seconds, 2 on a usage or
//                           display error.
// The program answers on the thread that runs its event loop, so the time
// to an answer is how long that loop takes to come round.

#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(xcb_intern_atom_reply(c, cookie, nullptr),
                                                                        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Waits for the answer to the ping numbered serial, up to limit; whether it came.
bool answered(xcb_connection_t *c, xcb_atom_t protocols, xcb_atom_t ping, std::uint32_t serial,
              Clock::time_point limit)
{
    while (Clock::now() < limit) {
        std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(xcb_poll_for_event(c), &std::free);
        if (!event) {
            if (xcb_connection_has_error(c))
                return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            continue;
        const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(event.get());
        if (message->type == protocols && message->format == 32 && message->data.data32[0] == ping
            && message->data.data32[1] == serial)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: wmping WINDOW SECONDS\n");
        return 2;
    }
    const xcb_window_t window = xcb_window_t(std::stoul(argv[1], nullptr, 0));
    const auto duration = std::chrono::duration<double>(std::stod(argv[2]));
    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "wmping: no display\n");
        return 2;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;
    // The answer goes to the root window, to those that watch its structure
    // (or, with some toolkits, its children's).
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t protocols = atom(c, "WM_PROTOCOLS");
    const xcb_atom_t ping = atom(c, "_NET_WM_PING");

    const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(duration);
    std::uint32_t serial = 0;
    double longest = 0;
    while (Clock::now() < end) {
        ++serial;
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = protocols;
        message.data.data32[0] = ping;
        message.data.data32[1] = serial; // the timestamp field, which the answer carries back
        message.data.data32[2] = window;
        const Clock::time_point sent = Clock::now();
        xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message));
        xcb_flush(c);
        if (!answered(c, protocols, ping, serial, sent + std::chrono::seconds(2))) {
            std::printf("pings %u longest unanswered\n", serial);
            xcb_disconnect(c);
            return 1;
        }
        const double took = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
        longest = std::max(longest, took);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::printf("pings %u longest %.1f\n", serial, longest);
    xcb_disconnect(c);
    return 0;
}
