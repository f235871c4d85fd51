// Posting a window message to another program's window: a client message
// that the receiver's event loop reads, or the ICCCM close request for
// programs that know nothing of this layer.
#include <cstdlib>
#include <cstring>

#include "connection.h"
#include "win16/x11.h"

namespace win16::x11 {
namespace {

using namespace detail;

// Delivered means: the server accepted the event for a window that exists.
bool Send(xcb_connection_t *c, xcb_window_t w, xcb_atom_t type, const uint32_t (&data)[5]) {
    xcb_client_message_event_t ev = ClientMessage(w, type, data);
    xcb_void_cookie_t cookie =
        xcb_send_event_checked(c, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&ev));
    xcb_generic_error_t *error = xcb_request_check(c, cookie);
    bool ok = error == nullptr && !xcb_connection_has_error(c);
    std::free(error);
    return ok;
}

// WM_CLOSE for a plain X program: it declares no _WIN16_MESSAGES but takes
// WM_DELETE_WINDOW. False with *gone set when the window does not exist.
bool WantsDeleteRequest(xcb_window_t w, bool *gone) {
    auto ownCookie = RequestProperty(w, Atom(AtomId::Win16Messages), 1);
    auto protocolsCookie = RequestProperty(w, Atom(AtomId::WmProtocols), 64);
    PropertyValue own = CollectProperty(ownCookie);
    PropertyValue protocols = CollectProperty(protocolsCookie);
    *gone = !own.windowExists;
    if (*gone) return false;
    std::vector<uint32_t> flag = Longs(own);
    if (!flag.empty() && flag[0] == 1) return false;
    for (uint32_t atom : Longs(protocols))
        if (atom == Atom(AtomId::WmDeleteWindow)) return true;
    return false;
}

}  // namespace

bool PostToWindow(uint32_t xid, UINT msg, WPARAM wParam, LPARAM lParam) {
    xcb_connection_t *c = Connection();
    if (!c || xid == 0) return false;
    if (msg == WM_CLOSE) {
        bool gone = false;
        if (WantsDeleteRequest(xid, &gone)) {
            const uint32_t data[5] = {Atom(AtomId::WmDeleteWindow), XCB_CURRENT_TIME, 0, 0, 0};
            return Send(c, xid, Atom(AtomId::WmProtocols), data);
        }
        if (gone) return false;
    }
    // Format 32 carries 32 bits per item: wider parameters keep their low half.
    const uint32_t data[5] = {uint32_t(msg), uint32_t(wParam), uint32_t(lParam), 0, 0};
    return Send(c, xid, Atom(AtomId::Win16Message), data);
}

}  // namespace win16::x11
