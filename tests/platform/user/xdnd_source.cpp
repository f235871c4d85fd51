// A drag source that speaks XDND on its own X connection, as a file
// manager does: offers one file (text/uri-list) to the window under a point
// of the screen and drops it there.
// Usage: xdnd_source TARGET-XID X Y PATH. Exit 0 once the target said the
// drop is finished; 1 on a refusal or a timeout, saying which.
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// The connection and the source window are set once at the start of main, before Atom and Send use
// them.
xcb_connection_t *c;
xcb_window_t source;

// The 0 argument lets the server create the atom; a failed request yields XCB_ATOM_NONE.
xcb_atom_t Atom(const char *name) {
    xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
    free(r);
    return a;
}

// Every XDND message puts the source window in data32[0]; with an empty event mask, X delivers the
// event to the client that created the target window. The flush sends it at once.
void Send(xcb_window_t to, xcb_atom_t type, uint32_t l1, uint32_t l2, uint32_t l3, uint32_t l4) {
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = to;
    ev.type = type;
    ev.data.data32[0] = source;
    ev.data.data32[1] = l1;
    ev.data.data32[2] = l2;
    ev.data.data32[3] = l3;
    ev.data.data32[4] = l4;
    xcb_send_event(c, 0, to, 0, reinterpret_cast<const char *>(&ev));
    xcb_flush(c);
}

int Fail(const char *why) {
    std::fprintf(stderr, "xdnd_source: %s\n", why);
    return 1;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 5) return Fail("usage: xdnd_source TARGET-XID X Y PATH");
    // Base 0 accepts either a hex XID such as 0x1a00003 or a decimal one.
    auto target = xcb_window_t(std::strtoul(argv[1], nullptr, 0));
    int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
    std::string uri = std::string("file://") + argv[4] + "\r\n";
    c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return Fail("no X display");
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // A 1x1 input-only window that is never mapped; it only identifies the source to the target
    // and owns the selection.
    source = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, source, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_atom_t selection = Atom("XdndSelection"), uriList = Atom("text/uri-list"), copy = Atom("XdndActionCopy");
    xcb_atom_t enter = Atom("XdndEnter"), position = Atom("XdndPosition"), status = Atom("XdndStatus"),
               drop = Atom("XdndDrop"), finished = Atom("XdndFinished"), leave = Atom("XdndLeave");
    // Owning XdndSelection makes the target's data requests arrive here as SelectionRequest
    // events.
    xcb_set_selection_owner(c, source, selection, XCB_CURRENT_TIME);
    constexpr uint32_t kVersion = 5;
    // The protocol version goes in the top byte (5 gives 0x05000000), and text/uri-list is the
    // first offered type.
    Send(target, enter, kVersion << 24, uriList, 0, 0);
    // Root coordinates are packed as x<<16|y: (100,50) gives 0x00640032. The requested action is
    // copy.
    Send(target, position, 0, uint32_t(x) << 16 | uint32_t(y & 0xFFFF), XCB_CURRENT_TIME, copy);

    bool dropped = false;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        xcb_generic_event_t *ev = xcb_poll_for_event(c);
        if (!ev) {
            if (xcb_connection_has_error(c)) return Fail("the X connection broke");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        // Masking with 0x7F clears the bit that marks events sent by another client, so the
        // target's ClientMessages still match.
        uint8_t kind = ev->response_type & 0x7F;
        if (kind == XCB_CLIENT_MESSAGE) {
            auto *m = reinterpret_cast<xcb_client_message_event_t *>(ev);
            // Only the first XdndStatus decides the outcome; once the drop has been sent, later
            // status messages are ignored.
            if (m->type == status && !dropped) {
                // Bit 0 of data32[1] is set when the target accepts the drop.
                if (!(m->data.data32[1] & 1)) {
                    // XdndLeave ends the drag on the target's side before the program exits.
                    Send(target, leave, 0, 0, 0, 0);
                    free(ev);
                    return Fail("the target refused the file");
                }
                Send(target, drop, 0, XCB_CURRENT_TIME, 0, 0);
                dropped = true;
            } else if (m->type == finished) {
                free(ev);
                return 0;
            }
        } else if (kind == XCB_SELECTION_REQUEST) {
            // The target asks for the data: the file's URI, or nothing for
            // a type that was not offered.
            auto *r = reinterpret_cast<xcb_selection_request_event_t *>(ev);
            // A requestor that names no property gets the data under the target atom itself.
            xcb_atom_t property = r->property ? r->property : r->target;
            if (r->target == uriList)
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, r->requestor, property, uriList, 8,
                                    uint32_t(uri.size()), uri.data());
            else
                property = XCB_ATOM_NONE;
            xcb_selection_notify_event_t n{};
            n.response_type = XCB_SELECTION_NOTIFY;
            n.time = r->time;
            n.requestor = r->requestor;
            n.selection = r->selection;
            n.target = r->target;
            n.property = property;
            xcb_send_event(c, 0, r->requestor, 0, reinterpret_cast<const char *>(&n));
            xcb_flush(c);
        }
        free(ev);
    }
    // The message tells a stalled drop apart from a target that never answered the position.
    return Fail(dropped ? "the drop was never finished" : "the target never answered");
}
