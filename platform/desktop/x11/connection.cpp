// One connection per process, opened lazily: the console tools pay for X only
// when they look for a window, and a missing display costs one failed connect.
#include "connection.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace win16::x11::detail {
namespace {

// Process-wide connection state. Open fills it, CloseConnection resets it, and Connection and Root
// read it.
struct State {
    xcb_connection_t *connection = nullptr;  // null until opened or after failure
    bool tried = false;                      // a connect was attempted (success or not)
    xcb_window_t root = 0;                   // default screen's root window
    std::array<xcb_atom_t, size_t(AtomId::Count)> atoms{};  // interned at connect
};

State &TheState() {
    static State state;
    return state;
}

// The order must match AtomId, because Open stores the atom for kAtomNames[i] in atoms[i].
constexpr std::array<const char *, size_t(AtomId::Count)> kAtomNames = {
    "_WIN16_MESSAGE",
    "_WIN16_MESSAGES",
    "WM_PROTOCOLS",
    "WM_DELETE_WINDOW",
    "WM_STATE",
    "WM_CHANGE_STATE",
    "_NET_WM_NAME",
    "UTF8_STRING",
    "_NET_WM_PID",
    "_NET_CLIENT_LIST_STACKING",
    "_NET_SUPPORTING_WM_CHECK",
    "_NET_WM_STATE",
    "_NET_WM_STATE_MAXIMIZED_VERT",
    "_NET_WM_STATE_MAXIMIZED_HORZ",
    "_NET_WM_STATE_SKIP_TASKBAR",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_WINDOW_TYPE_UTILITY",
    "_NET_WM_WINDOW_TYPE_DESKTOP",
    "_NET_WM_WINDOW_TYPE_DOCK",
    "_NET_WM_WINDOW_TYPE_TOOLBAR",
    "_NET_WM_WINDOW_TYPE_MENU",
    "_NET_WM_WINDOW_TYPE_SPLASH",
    "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
    "_NET_WM_WINDOW_TYPE_POPUP_MENU",
    "_NET_WM_WINDOW_TYPE_TOOLTIP",
    "_NET_WM_WINDOW_TYPE_NOTIFICATION",
    "_NET_WM_WINDOW_TYPE_COMBO",
    "_NET_WM_WINDOW_TYPE_DND",
};

// Leaves s.connection null on any failure, so callers see no display. An atom the server did not
// answer is stored as XCB_NONE.
bool Open(State &s) {
    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // xcb_connect reports the screen named by the display string. The loop steps the roots
    // iterator that many times, and fails if it runs out of screens.
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(c);
        return false;
    }
    s.root = it.data->root;
    std::array<xcb_intern_atom_cookie_t, size_t(AtomId::Count)> cookies;
    // Every intern request is sent before any reply is awaited, so all the atoms cost one round
    // trip.
    for (size_t i = 0; i < kAtomNames.size(); ++i)
        cookies[i] = xcb_intern_atom(c, 0, uint16_t(std::strlen(kAtomNames[i])), kAtomNames[i]);
    for (size_t i = 0; i < kAtomNames.size(); ++i) {
        xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(c, cookies[i], nullptr);
        s.atoms[i] = r ? r->atom : XCB_NONE;
        std::free(r);
    }
    // Failed replies above only leave XCB_NONE, so this checks separately whether the connection
    // broke while interning.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    s.connection = c;
    return true;
}

}  // namespace

WatchHooks watchHooks;

xcb_connection_t *Connection() {
    State &s = TheState();
    if (!s.tried) {
        // Set before Open, so a failed connect is not retried on later calls. Only CloseConnection
        // clears it.
        s.tried = true;
        Open(s);
    }
    // A broken connection reads as null but stays stored. It is not replaced until CloseConnection
    // or Reopen.
    if (s.connection && xcb_connection_has_error(s.connection)) return nullptr;
    return s.connection;
}

// Going through Connection opens the display on first use, so root is filled before it is read.
xcb_window_t Root() { return Connection() ? TheState().root : 0; }

// Does not open the connection. Until Open has run, every entry is the zero the array was
// initialised with.
xcb_atom_t Atom(AtomId id) { return TheState().atoms[size_t(id)]; }

void CloseConnection() {
    State &s = TheState();
    if (s.connection) xcb_disconnect(s.connection);
    // Resetting clears tried as well, so the next Connection call connects again.
    s = State{};
}

void CloseLostConnection() {
    CloseConnection();
    // Marks the attempt as made, so Connection returns null instead of reconnecting.
    TheState().tried = true;
}

bool Reopen() {
    CloseConnection();
    State &s = TheState();
    s.tried = true;
    return Open(s);
}

xcb_get_property_cookie_t RequestProperty(xcb_window_t w, xcb_atom_t property, uint32_t longs) {
    return xcb_get_property(Connection(), 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, longs);
}

PropertyValue CollectProperty(xcb_get_property_cookie_t cookie) {
    xcb_connection_t *c = Connection();
    if (!c) return {};
    xcb_generic_error_t *error = nullptr;
    xcb_get_property_reply_t *r = xcb_get_property_reply(c, cookie, &error);
    // An error reply leaves r null, which PropertyFromReply reports as windowExists false.
    std::free(error);
    return PropertyFromReply(r);
}

PropertyValue PropertyFromReply(xcb_get_property_reply_t *r) {
    PropertyValue value;
    if (!r) return value;
    value.windowExists = true;
    value.type = r->type;
    value.format = r->format;
    const auto *data = static_cast<const uint8_t *>(xcb_get_property_value(r));
    // The length is in bytes. For example, two format-32 items give 8 bytes.
    value.bytes.assign(data, data + xcb_get_property_value_length(r));
    std::free(r);
    return value;
}

std::vector<uint32_t> Longs(const PropertyValue &value) {
    std::vector<uint32_t> out;
    // Trailing bytes short of a full item are dropped. For example, 10 bytes give 2 items.
    if (value.format != 32) return out;
    out.resize(value.bytes.size() / 4);
    std::memcpy(out.data(), value.bytes.data(), out.size() * 4);
    return out;
}

xcb_client_message_event_t ClientMessage(xcb_window_t w, xcb_atom_t type, const uint32_t (&data)[5]) {
    xcb_client_message_event_t ev;
    // Zeroing leaves the sequence field and any unused data words defined.
    std::memset(&ev, 0, sizeof ev);
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = w;
    ev.type = type;
    // sizeof data is 20 here, because the parameter is an array reference and not a pointer.
    std::memcpy(ev.data.data32, data, sizeof data);
    return ev;
}

}  // namespace win16::x11::detail
