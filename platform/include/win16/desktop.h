// The layer's view of other programs' windows on the X display (libxcb only).
// Not for application code: USER's EnumWindows, GetWindowText, GetWindowWord
// and PostMessage are built on it, in the Qt layer and in the console tools.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "win16/types.h"

namespace win16::desktop {

// True when an X display can be reached (the connection is opened once, on
// first use, and shared by every call below).
bool Available();

// Top-level client windows, topmost first (see the desktop protocol).
std::vector<uint32_t> TopLevelWindows();

// Title of a window (_NET_WM_NAME, else WM_NAME); empty when it has none or
// is gone. Windows the watcher has seen keep their last title after they go.
std::string WindowTitle(uint32_t xid);

// The title the watcher last read for a window, without asking the server:
// for a window just reported destroyed, whose id may already name another.
std::string KnownTitle(uint32_t xid);

// Process owning a window, 0 if unknown. Remembered like the title.
pid_t WindowOwner(uint32_t xid);

// Posts a message: a _WIN16_MESSAGE client message, or for WM_CLOSE to a
// window that does not declare _WIN16_MESSAGES but takes WM_DELETE_WINDOW,
// that request. True only when delivered to a window that still exists.
bool PostToWindow(uint32_t xid, UINT msg, WPARAM wParam, LPARAM lParam);

// Watching the root window for other programs' top-level windows.
struct Notice {
    bool created;  // true: a window appeared (mapped); false: it went away
    uint32_t xid;  // the window
};
// Starts watching; answers the descriptor to poll (-1 without a display).
// Windows already on the display when watching starts give no notices.
int StartWatching();
// Reads whatever events are waiting (never blocks) and answers the notices
// they make, for windows of processes other than this one only: created at
// a top-level window's first map, destroyed when a window that had a created
// notice is destroyed. The other calls here read replies on the same
// connection, which can pull events in without the descriptor waking up:
// call this after them too, not only when the descriptor is readable.
// Nothing here waits for the X server: a window's title and owner are asked
// for when it maps and its notice comes with the call that finds them
// answered. One call does a bounded amount of work, so a flood of windows
// never holds up the caller's timers; call again while NoticesWaiting().
std::vector<Notice> TakeNotices();
// True when events or answers have already been read from the connection and
// wait for TakeNotices: the descriptor will not wake up for them.
bool NoticesWaiting();
// Applies a show code (SW_SHOWMINNOACTIVE, SW_SHOWMAXIMIZED, SW_SHOWNOACTIVATE ...)
// to a window through the window manager.
void ApplyShowCode(uint32_t xid, UINT show);

// Native windows of a Wayland session whose compositor lists its windows
// (the wlroots compositors: sway, Hyprland, labwc ...). Their ids have the top
// bit set, which X resource ids never have. Xwayland windows are left out:
// the X11 watch above has them. Only the Qt layer links these.
bool IsNativeWindow(uint32_t id);
// Starts watching the compositor's list; answers the descriptor to poll, -1
// where the session offers no list (GNOME, weston, no Wayland display).
int StartNativeWatching();
// Windows of this program, named by the app_id it gives the compositor, are
// never announced.
void SetOwnAppId(const std::string &appId);
// Reads what the compositor sent (never blocks) and answers the notices it
// makes. A new window is announced a moment after it appears, once it is
// known not to be an Xwayland window: ask again after NativeNoticesDueInMs
// (-1: nothing is waiting).
std::vector<Notice> TakeNativeNotices();
int NativeNoticesDueInMs();
// Announced native windows open now, as the compositor lists them.
std::vector<uint32_t> NativeWindows();
// What the compositor said of a window, open or lately closed: its title,
// its app_id (the program's name for itself), its process where the
// protocol tells it (else 0).
std::string NativeWindowTitle(uint32_t id);
std::string NativeWindowAppId(uint32_t id);
pid_t NativeWindowOwner(uint32_t id);
// Asks the compositor to close a window (WM_CLOSE) or to show it as a show
// code says (minimize, maximize, activate); false when the window is gone.
// What the compositor does not offer it does not do, and nothing fails.
bool CloseNativeWindow(uint32_t id);
bool ApplyNativeShowCode(uint32_t id, UINT show);

// The wallpaper. Both calls use a connection of their own, never the shared
// one, and answer false without a display.
// Size of the root window of the default screen in pixels.
bool ScreenSize(int *width, int *height);
// Makes an image the root window's background, so that it outlasts this
// process (the pixmap's connection is retained permanently) and published in
// _XROOTPMAP_ID and ESETROOT_PMAP_ID for programs that draw the desktop.
// argb: width x height pixels 0xAARRGGBB, rows top to bottom; alpha is
// ignored. Nothing is scaled: a smaller image repeats across the root.
// The wallpaper this replaces is freed when both properties named it.
// False also for a root visual other than 24- or 32-bit TrueColor.
bool SetRootBackground(int width, int height, const uint32_t *argb);

// A window of this process that other programs find by its title and post
// to: the receiving side of the desktop protocol, for console programs that
// have no Qt layer. It lives on a connection of its own, so it never takes
// the events that TakeNotices reads. One such window per process.
struct PostedMessage {
    UINT msg;       // message number (a WM_DELETE_WINDOW request is WM_CLOSE)
    WPARAM wParam;  // its parameters as posted
    LPARAM lParam;
};
// Creates and maps a top-level window with this title that declares
// _WIN16_MESSAGES and WM_DELETE_WINDOW, names this process as its owner and
// asks a window manager to show it as an icon. Answers the descriptor that
// becomes readable when something arrives, -1 without a display.
int OpenMessageWindow(const std::string &title, const std::string &className);
// The window's X id, 0 when none is open.
uint32_t MessageWindow();
// Reads whatever events are waiting (never blocks) and answers the messages
// posted to the window, oldest first. *displayGone is set when the
// connection has broken (the display went away): nothing more will come.
std::vector<PostedMessage> TakePostedMessages(bool *displayGone);
// Destroys the window and closes its connection.
void CloseMessageWindow();

// Closes the connection and ends watching (a library being unloaded lets go
// of the display); remembered titles and owners stay. The next call opens a
// new connection.
void Disconnect();

}  // namespace win16::desktop
