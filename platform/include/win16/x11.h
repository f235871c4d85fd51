// The X display alone, for programs that reach other programs' windows only
// there: the console tools find the Web server's window and post to it
// through the desktop protocol, show one of their own, and set the
// wallpaper. They link libxcb only (platform/desktop/x11/); the Qt layer
// reaches other programs' windows on any desktop through win16/desktop.h.
// Not for application code.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "win16/types.h"

namespace win16::x11 {

// True when an X display can be reached (the connection is opened once, on
// first use, and shared by every call below).
bool Available();

// Top-level client windows, this process's own too, topmost first (see the
// desktop protocol).
std::vector<uint32_t> TopLevelWindows();

// Title of a window (_NET_WM_NAME, else WM_NAME); empty when it has none or
// is gone. Windows the watcher has seen keep their last title after they go.
std::string WindowTitle(uint32_t xid);

// Process owning a window, 0 if unknown; remembered like the title. Needs
// the X-Resource extension's part (the Qt layer's library), which the
// console tools never link.
pid_t WindowOwner(uint32_t xid);

// Posts a message: a _WIN16_MESSAGE client message, or for WM_CLOSE to a
// window that does not declare _WIN16_MESSAGES but takes WM_DELETE_WINDOW,
// that request. True only when delivered to a window that still exists.
bool PostToWindow(uint32_t xid, UINT msg, WPARAM wParam, LPARAM lParam);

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
// the events that the watcher reads. One such window per process.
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

// Closes the shared connection and ends watching (a library being unloaded
// lets go of the display); remembered titles and owners stay. The next call
// opens a new connection.
void Disconnect();

}  // namespace win16::x11
