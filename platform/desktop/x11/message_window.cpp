// A window that other programs post to, for a process without the Qt layer:
// what a program that speaks the desktop protocol shows the server tools.
// It has its own connection: the shared one belongs to the lookups and the
// watcher, and events read here must never be taken from them (or they
// from here).
#include <limits.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include "win16/x11.h"

namespace win16::x11 {
namespace {

constexpr uint32_t kIconicState = 3;      // WM_HINTS initial_state
constexpr uint32_t kInputAndStateHints = 3;  // WM_HINTS flags: InputHint | StateHint
constexpr uint16_t kWidth = 240, kHeight = 40;
constexpr uint32_t kMinAndMaxSize = 16 | 32;  // WM_NORMAL_HINTS flags: PMinSize | PMaxSize

struct Receiver {
    xcb_connection_t *c = nullptr;  // null while no window is open
    xcb_window_t window = 0;
    xcb_atom_t message = XCB_NONE;       // _WIN16_MESSAGE
    xcb_atom_t protocols = XCB_NONE;     // WM_PROTOCOLS
    xcb_atom_t deleteWindow = XCB_NONE;  // WM_DELETE_WINDOW
};

Receiver &TheReceiver() {
    static Receiver r;
    return r;
}

std::vector<xcb_atom_t> InternAll(xcb_connection_t *c, const std::vector<const char *> &names) {
    std::vector<xcb_intern_atom_cookie_t> cookies;
    for (const char *n : names) cookies.push_back(xcb_intern_atom(c, 0, uint16_t(std::strlen(n)), n));
    std::vector<xcb_atom_t> atoms;
    for (auto cookie : cookies) {
        xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(c, cookie, nullptr);
        atoms.push_back(r ? r->atom : XCB_NONE);
        std::free(r);
    }
    return atoms;
}

void Put(xcb_connection_t *c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type, uint8_t format,
         size_t count, const void *data) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, property, type, format, uint32_t(count), data);
}

}  // namespace

int OpenMessageWindow(const std::string &title, const std::string &className) {
    Receiver &r = TheReceiver();
    if (r.c) return xcb_get_file_descriptor(r.c);
    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return -1;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(c);
        return -1;
    }
    const xcb_screen_t *screen = it.data;
    const std::vector<xcb_atom_t> atoms =
        InternAll(c, {"_WIN16_MESSAGE", "_WIN16_MESSAGES", "WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_NAME",
                      "UTF8_STRING", "_NET_WM_PID", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_UTILITY"});
    enum { Message, Messages, Protocols, DeleteWindow, NetName, Utf8, NetPid, WindowType, Utility };

    xcb_window_t w = xcb_generate_id(c);
    const uint32_t values[] = {screen->white_pixel};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, kWidth, kHeight, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
    Put(c, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, title.size(), title.data());
    Put(c, w, atoms[NetName], atoms[Utf8], 8, title.size(), title.data());
    Put(c, w, XCB_ATOM_WM_ICON_NAME, XCB_ATOM_STRING, 8, title.size(), title.data());
    const uint32_t one = 1;
    Put(c, w, atoms[Messages], XCB_ATOM_CARDINAL, 32, 1, &one);
    Put(c, w, atoms[Protocols], XCB_ATOM_ATOM, 32, 1, &atoms[DeleteWindow]);
    const uint32_t pid = uint32_t(getpid());
    Put(c, w, atoms[NetPid], XCB_ATOM_CARDINAL, 32, 1, &pid);
    char host[HOST_NAME_MAX + 1] = {};
    gethostname(host, sizeof host - 1);
    Put(c, w, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 8, std::strlen(host), host);
    // WM_CLASS is "instance\0class\0".
    std::string wmClass = className + '\0' + className + '\0';
    Put(c, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, wmClass.size(), wmClass.data());
    const uint32_t hints[9] = {kInputAndStateHints, 0, kIconicState, 0, 0, 0, 0, 0, 0};
    Put(c, w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
    // A fixed size and the utility type keep the window small and out of
    // the way where a tiling compositor would give it a whole workspace:
    // both make it float there.
    uint32_t size[18] = {kMinAndMaxSize};
    size[5] = size[7] = kWidth;   // min_width, max_width
    size[6] = size[8] = kHeight;  // min_height, max_height
    Put(c, w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, size);
    Put(c, w, atoms[WindowType], XCB_ATOM_ATOM, 32, 1, &atoms[Utility]);
    // Without a window manager the window is only found while it is mapped.
    xcb_map_window(c, w);
    // One round trip, so the window exists before anyone is told it does.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return -1;
    }
    r.c = c;
    r.window = w;
    r.message = atoms[Message];
    r.protocols = atoms[Protocols];
    r.deleteWindow = atoms[DeleteWindow];
    return xcb_get_file_descriptor(c);
}

uint32_t MessageWindow() { return TheReceiver().window; }

std::vector<PostedMessage> TakePostedMessages(bool *displayGone) {
    Receiver &r = TheReceiver();
    std::vector<PostedMessage> out;
    if (displayGone) *displayGone = false;
    if (!r.c) return out;
    while (xcb_generic_event_t *ev = xcb_poll_for_event(r.c)) {
        if ((ev->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
            const auto *cm = reinterpret_cast<const xcb_client_message_event_t *>(ev);
            if (cm->window == r.window && cm->format == 32) {
                const uint32_t *d = cm->data.data32;
                if (cm->type == r.message)
                    out.push_back({UINT(d[0]), WPARAM(d[1]), LPARAM(int32_t(d[2]))});
                else if (cm->type == r.protocols && d[0] == r.deleteWindow)
                    out.push_back({WM_CLOSE, 0, 0});
            }
        }
        std::free(ev);
    }
    if (displayGone && xcb_connection_has_error(r.c)) *displayGone = true;
    return out;
}

void CloseMessageWindow() {
    Receiver &r = TheReceiver();
    if (!r.c) return;
    if (!xcb_connection_has_error(r.c)) {
        xcb_destroy_window(r.c, r.window);
        xcb_flush(r.c);
    }
    xcb_disconnect(r.c);
    r = Receiver{};
}

}  // namespace win16::x11
