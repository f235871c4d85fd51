// The X display's one shared connection and what every module here shares:
// the interned atoms and small property readers. Internal to platform/desktop/x11.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "win16/types.h"

namespace win16::x11::detail {

// Atoms the desktop protocol names; interned together when connecting.
enum class AtomId {
    Win16Message,
    Win16Messages,
    WmProtocols,
    WmDeleteWindow,
    WmState,
    WmChangeState,
    NetWmName,
    Utf8String,
    NetWmPid,
    NetClientListStacking,
    NetSupportingWmCheck,
    NetWmState,
    NetWmStateMaximizedVert,
    NetWmStateMaximizedHorz,
    NetWmStateSkipTaskbar,
    NetWmWindowType,
    // Window types a taskbar shows.
    TypeNormal,
    TypeDialog,
    TypeUtility,
    // Window types a taskbar leaves out.
    TypeDesktop,
    TypeDock,
    TypeToolbar,
    TypeMenu,
    TypeSplash,
    TypeDropdownMenu,
    TypePopupMenu,
    TypeTooltip,
    TypeNotification,
    TypeCombo,
    TypeDnd,
    Count,
};

// The shared connection, opened on first use; null when no display can be
// reached or the connection has broken.
xcb_connection_t *Connection();
// Root window of the connection's default screen (0 without a connection).
xcb_window_t Root();
xcb_atom_t Atom(AtomId id);
// Closes the connection; the next call opens a new one.
void CloseConnection();
// Closes a connection whose server has gone. No call opens a new one (which
// could wait for a server that never answers) until Reopen.
void CloseLostConnection();
// Opens a new connection after CloseLostConnection; false when none could
// be made.
bool Reopen();

// A format-32 client message about window w, ready for xcb_send_event.
xcb_client_message_event_t ClientMessage(xcb_window_t w, xcb_atom_t type, const uint32_t (&data)[5]);

// A property read, split into request and reply so that callers can issue
// many requests before waiting for the first answer.
xcb_get_property_cookie_t RequestProperty(xcb_window_t w, xcb_atom_t property, uint32_t longs);
struct PropertyValue {
    bool windowExists = false;  // false: BadWindow (or no connection)
    xcb_atom_t type = XCB_NONE;  // XCB_NONE when the property is not set
    uint8_t format = 0;          // 8, 16 or 32
    std::vector<uint8_t> bytes;  // the value as stored
};
PropertyValue CollectProperty(xcb_get_property_cookie_t cookie);
// The value in a reply already received (null: the window did not exist);
// frees the reply.
PropertyValue PropertyFromReply(xcb_get_property_reply_t *reply);
// The value read as 32-bit items (empty unless format is 32).
std::vector<uint32_t> Longs(const PropertyValue &value);

// Whether a taskbar shows a window of these _NET_WM_WINDOW_TYPE and
// _NET_WM_STATE values: not a desktop, dock, notification, splash, menu,
// tooltip or the like, nor one that asks to be left off the taskbar.
bool TaskbarShows(const PropertyValue &windowType, const PropertyValue &state);

// Title: _NET_WM_NAME (UTF-8), else WM_NAME (Latin-1 made UTF-8).
struct TitleCookies {
    xcb_get_property_cookie_t netName;  // _NET_WM_NAME
    xcb_get_property_cookie_t name;     // WM_NAME
};
TitleCookies RequestTitle(xcb_window_t w);
// Empty optional when the window does not exist.
std::optional<std::string> CollectTitle(const TitleCookies &cookies);
// The same from both values once they are read.
std::optional<std::string> TitleOf(const PropertyValue &netName, const PropertyValue &name);

// Owning process of a live window, 0 if it cannot be told (owner.cpp,
// with the X-Resource extension, linked only into programs that ask).
int ReadOwner(xcb_window_t w);
// The same split in two, for a caller that takes the answers as they come.
// Requests with no reply to wait for have sequence number 0.
struct OwnerRequests {
    unsigned int clientIds = 0;  // X-Resource client pid query, where the server offers it
    unsigned int pid = 0;        // _NET_WM_PID
    unsigned int machine = 0;    // WM_CLIENT_MACHINE
};
OwnerRequests RequestOwner(xcb_window_t w);
// From the replies of those requests (each may be null); frees them.
int OwnerFromReplies(void *clientIds, xcb_get_property_reply_t *pid, xcb_get_property_reply_t *machine);

// Asks the window manager to show a window as a show code says (show.cpp);
// false without a display.
bool ApplyShowCode(uint32_t xid, UINT show);

// What the root-window watcher offers the rest of this part once it runs.
// Through these, programs that never watch (the console tools) link none
// of the watcher.
struct WatchHooks {
    bool (*rememberedTitle)(uint32_t xid, std::string *title) = nullptr;
    void (*stop)() = nullptr;
};
extern WatchHooks watchHooks;

}  // namespace win16::x11::detail
