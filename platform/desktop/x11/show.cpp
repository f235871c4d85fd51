// Show codes for another program's window, carried out by the window
// manager (without one, nothing on the display can carry them out).
#include <cstring>

#include "connection.h"

namespace win16::x11::detail {
namespace {

constexpr uint32_t kIconicState = 3;    // ICCCM WM_STATE value
constexpr uint32_t kNetWmStateAdd = 1;  // EWMH _NET_WM_STATE action
constexpr uint32_t kSourceApplication = 1;

void AskManager(xcb_connection_t *c, xcb_window_t w, xcb_atom_t type, const uint32_t (&data)[5]) {
    xcb_client_message_event_t ev = ClientMessage(w, type, data);
    xcb_send_event(c, 0, Root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&ev));
    xcb_flush(c);
}

}  // namespace

bool ApplyShowCode(uint32_t xid, UINT show) {
    xcb_connection_t *c = Connection();
    if (!c || xid == 0) return false;
    switch (show) {
    case SW_SHOWMINNOACTIVE:
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE: {
        const uint32_t data[5] = {kIconicState, 0, 0, 0, 0};
        AskManager(c, xid, Atom(AtomId::WmChangeState), data);
        break;
    }
    case SW_SHOWMAXIMIZED: {
        const uint32_t data[5] = {kNetWmStateAdd, Atom(AtomId::NetWmStateMaximizedVert),
                                  Atom(AtomId::NetWmStateMaximizedHorz), kSourceApplication, 0};
        AskManager(c, xid, Atom(AtomId::NetWmState), data);
        break;
    }
    default:
        // SW_SHOWNOACTIVATE and the rest: a program's own first map already
        // shows it normally, which is all these codes ask for.
        break;
    }
    return true;
}

}  // namespace win16::x11::detail
