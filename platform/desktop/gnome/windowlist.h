// GNOME Shell's windows, as the kit's Shell extension serves them on the
// session bus (org.tikora.WindowList.xml beside this file), read on a bus
// connection of our own that the caller polls by its descriptor. Internal
// to the desktop part; no Qt.
//
// The list is believed only while its bus name belongs to the shell itself
// (the same unique name as org.gnome.Shell): any program of the session
// could take the name first. The extension may come and go while we run
// (enabled, disabled, the shell restarted): the owners of both names are
// followed.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "win16/types.h"

namespace win16::desktop::gnome {

// Our names for the shell's windows carry the top bit, as every native
// window's does (X resource ids never set it), and the next one too, so
// they never meet the ids of another native list in the same process.
constexpr uint32_t kIdBits = 0xC0000000u;

// What the extension told of a window. Kept after it closed, for a while,
// so its title and owner still answer.
struct Window {
    uint32_t id = 0;            // our name for it (kIdBits set)
    uint64_t shellId = 0;       // the shell's own id of it
    std::string title;          // as last told; may stay empty
    std::string appId;          // app id (Wayland) or WM class (X11)
    pid_t pid = 0;              // owning process, 0 when the shell does not know it
    bool x11 = false;           // an Xwayland window: the X11 watch has it
    uint32_t type = 0;          // the shell's window type (0 normal, 3 dialog ...)
    bool skipTaskbar = false;   // asks to be kept off taskbars
    bool minimized = false;     // state as last told
    bool maximized = false;
    bool focused = false;
};

// A native window that appeared, or an announced one that closed.
struct Change {
    bool created;
    Window window;
};

// Connects to the session bus and starts following the list. Answers the
// descriptor to watch for reading; -1 without a session bus, or where no
// GNOME Shell runs on it. With the shell but without the extension the
// descriptor is answered too, so that the list is read once it comes:
// Listing() tells whether it is there now.
int Start();
// True while the shell's own extension serves the list.
bool Listing();
// Reads what the bus sent (never blocks) and answers the changes, in order.
// A native window is announced once it has both its title and its app id
// (a native window comes without either, and they follow within a fraction
// of a second), or once the wait for them ends: ask again after
// ChangesDueInMs (-1: nothing waits), which also tells when a reading of
// the list that failed is asked for again. Xwayland windows are never announced:
// the X11 watch has them. Windows open when the list was first read give no
// changes. While the list is away (the extension turned off) and the shell
// stays, its windows are held; when it comes back, windows opened meanwhile
// are announced and held ones that closed meanwhile are told closed. The
// windows of a shell that went are forgotten without news.
std::vector<Change> TakeChanges();
int ChangesDueInMs();
// Announced native windows open now, in the order they opened.
std::vector<Window> OpenWindows();
// Xwayland windows open now as the shell sees them (with their process).
std::vector<Window> X11Windows();
// What is known of a window, open or lately closed; false when unknown.
bool Find(uint32_t id, Window *out);
// Whether a taskbar would show the window (GNOME's own rule: an ordinary
// window or dialog that does not ask to be left off).
bool OnTaskbar(const Window &window);
// Asks the shell to close a window, or to show it as a show code says
// (minimize, maximize, restore, activate); false when the window is not
// open in the list. A show code that asks for nothing the shell does (show
// without activating) is no failure.
bool Close(uint32_t id);
bool ApplyShowCode(uint32_t id, UINT show);
// Ends the connection and forgets the list (tests).
void Stop();

}  // namespace win16::desktop::gnome
