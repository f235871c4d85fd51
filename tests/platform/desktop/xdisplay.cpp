/*
 * Wraps one test-side XCB connection to the display DISPLAY names: the constructor finds that
 * screen's root and visual, and the destructor destroys every window still recorded in made_
 * before disconnecting. Window and Destroy keep made_ in step, while the setters and Delete only
 * queue requests until Sync makes a round trip. Longs, Parent and Managed each wait for a reply
 * and answer empty or 0 when it fails. ManagerCaughtUp and the two Next waits poll against a
 * deadline, and the Next waits discard events they do not want.
 */
#include "xdisplay.h"

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

XDisplay::XDisplay() {
    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
    // On failure c_ stays unset, so the destructor does nothing.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Steps to the screen the display string named, e.g. one step for ":0.1".
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    c_ = c;
    root_ = it.data->root;
    visual_ = it.data->root_visual;
}

XDisplay::~XDisplay() {
    if (!c_) return;
    // Windows already destroyed through Destroy are gone from made_; the flush sends these
    // requests before the connection closes.
    for (xcb_window_t w : made_) xcb_destroy_window(c_, w);
    xcb_flush(c_);
    xcb_disconnect(c_);
}

xcb_atom_t XDisplay::Atom(const char *name) {
    xcb_intern_atom_reply_t *r =
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(std::strlen(name)), name), nullptr);
    xcb_atom_t a = r ? r->atom : XCB_NONE;
    std::free(r);
    return a;
}

xcb_window_t XDisplay::Window(bool overrideRedirect, xcb_window_t parent) {
    xcb_window_t w = xcb_generate_id(c_);
    // The one value matches the one bit in the mask; set, it keeps a window manager from taking
    // the window in.
    const uint32_t values[] = {overrideRedirect ? 1u : 0u};
    // A parent of 0 means the root; each window is 50x50 at the parent's origin.
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, parent ? parent : root_, 0, 0, 50, 50, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, visual_, XCB_CW_OVERRIDE_REDIRECT, values);
    made_.push_back(w);
    return w;
}

void XDisplay::Map(xcb_window_t w) { xcb_map_window(c_, w); }

void XDisplay::Destroy(xcb_window_t w) {
    xcb_destroy_window(c_, w);
    // Drops every entry of w, so the destructor will not destroy it again.
    made_.erase(std::remove(made_.begin(), made_.end(), w), made_.end());
}

void XDisplay::SetText(xcb_window_t w, xcb_atom_t property, xcb_atom_t type, const std::string &text) {
    // Format 8, so the length counts bytes; no terminating zero is sent.
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, property, type, 8, uint32_t(text.size()), text.data());
}

void XDisplay::SetLongs(xcb_window_t w, xcb_atom_t property, xcb_atom_t type,
                        const std::vector<uint32_t> &values) {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, property, type, 32, uint32_t(values.size()),
                        values.data());
}

void XDisplay::Delete(xcb_window_t w, xcb_atom_t property) { xcb_delete_property(c_, w, property); }

void XDisplay::SelectEvents(xcb_window_t w, uint32_t mask) {
    xcb_change_window_attributes(c_, w, XCB_CW_EVENT_MASK, &mask);
}

// Waiting for the focus reply means the server has handled every request sent before it.
void XDisplay::Sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

std::vector<uint32_t> XDisplay::Longs(xcb_window_t w, xcb_atom_t property) {
    std::vector<uint32_t> out;
    xcb_get_property_reply_t *r = xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), nullptr);
    // Only format-32 values are read, the byte length divided by four; other formats or a missing
    // property give an empty vector.
    if (r && r->format == 32) {
        const auto *v = static_cast<const uint32_t *>(xcb_get_property_value(r));
        out.assign(v, v + xcb_get_property_value_length(r) / 4);
    }
    std::free(r);
    return out;
}

xcb_window_t XDisplay::Parent(xcb_window_t w) {
    xcb_query_tree_reply_t *r = xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr);
    // 0 when the query fails, for example on a window that is gone.
    xcb_window_t parent = r ? r->parent : 0;
    std::free(r);
    return parent;
}

bool XDisplay::OnRoot(xcb_window_t w, int x, int y, int *rootX, int *rootY) {
    xcb_translate_coordinates_reply_t *r =
        xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, w, root_, int16_t(x), int16_t(y)), nullptr);
    if (r) {
        *rootX = r->dst_x;
        *rootY = r->dst_y;
    }
    std::free(r);
    // rootX and rootY are written only when this answers true.
    return r != nullptr;
}

void XDisplay::AskManager(xcb_window_t w, xcb_atom_t type, const std::vector<uint32_t> &data) {
    xcb_client_message_event_t ev;
    std::memset(&ev, 0, sizeof ev);
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = w;
    ev.type = type;
    // A client message holds five 32-bit items: extra items are dropped, missing ones stay zero.
    std::copy_n(data.begin(), std::min<size_t>(data.size(), 5), ev.data.data32);
    // Sent to the root with the substructure masks, the way EWMH clients address the window
    // manager.
    xcb_send_event(c_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&ev));
    xcb_flush(c_);
}

ManagedView XDisplay::Managed(xcb_window_t w) {
    ManagedView v;
    std::vector<uint32_t> state = Longs(w, Atom("WM_STATE"));
    // wmState keeps its default when WM_STATE is unset.
    if (!state.empty()) v.wmState = long(state[0]);
    std::vector<uint32_t> net = Longs(w, Atom("_NET_WM_STATE"));
    auto holds = [&](const char *name) { return std::find(net.begin(), net.end(), Atom(name)) != net.end(); };
    // Maximized only when both the vertical and horizontal atoms are present.
    v.maximized = holds("_NET_WM_STATE_MAXIMIZED_VERT") && holds("_NET_WM_STATE_MAXIMIZED_HORZ");
    v.above = holds("_NET_WM_STATE_ABOVE");
    return v;
}

bool XDisplay::ManagerCaughtUp(xcb_window_t w, std::chrono::milliseconds timeout) {
    constexpr uint32_t kAdd = 1, kSourceApplication = 1;
    // The items are: add, ABOVE, no second property, source application, 0. When ABOVE shows up,
    // the manager has handled this message.
    AskManager(w, Atom("_NET_WM_STATE"), {kAdd, Atom("_NET_WM_STATE_ABOVE"), 0, kSourceApplication, 0});
    const auto end = std::chrono::steady_clock::now() + timeout;
    // Polls every 20 ms; false if ABOVE is still unset at the deadline.
    while (!Managed(w).above) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

xcb_window_t XDisplay::NextMapRequest(std::chrono::milliseconds timeout) {
    // The flush sends queued requests before waiting for their effects.
    xcb_flush(c_);
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        while (xcb_generic_event_t *ev = xcb_poll_for_event(c_)) {
            xcb_window_t w = 0;
            // The top bit marks events sent with SendEvent; masking it matches both kinds.
            if ((ev->response_type & 0x7F) == XCB_MAP_REQUEST)
                w = reinterpret_cast<xcb_map_request_event_t *>(ev)->window;
            std::free(ev);
            if (w) return w;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        // The time left is worked out again each round, so poll never waits past the deadline.
        if (left.count() <= 0) return 0;
        pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
        poll(&p, 1, int(left.count()));
    }
}

bool XDisplay::NextClientMessage(xcb_client_message_event_t *out, std::chrono::milliseconds timeout) {
    xcb_flush(c_);
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        while (xcb_generic_event_t *ev = xcb_poll_for_event(c_)) {
            bool found = (ev->response_type & 0x7F) == XCB_CLIENT_MESSAGE;
            if (found) std::memcpy(out, ev, sizeof *out);
            std::free(ev);
            if (found) return true;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        // On timeout, out is left untouched.
        if (left.count() <= 0) return false;
        pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
        poll(&p, 1, int(left.count()));
    }
}
