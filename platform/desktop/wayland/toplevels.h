// Other programs' windows as a Wayland compositor lists them, for sessions
// where native windows never reach the X display. Internal to the desktop
// part: the calls of win16/desktop.h answer from here for the windows it
// names. The compositor's list holds Xwayland windows too; telling those
// apart from the X11 watch's is the caller's business.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "win16/types.h"

namespace win16::desktop::wayland {

// Names of compositor windows: X resource ids never set the top bit, so the
// two kinds share one space of window ids without meeting.
constexpr uint32_t kIdBit = 0x80000000u;
inline bool IsNativeId(uint32_t id) { return (id & kIdBit) != 0; }

// What the compositor told of a window. Kept after it closed, for a while,
// so the title and owner still answer.
struct Toplevel {
    uint32_t id = 0;      // our name for it (kIdBit set)
    std::string title;    // as last sent
    std::string appId;    // the program's own name for itself (often its desktop entry)
    pid_t pid = 0;        // owning process where the protocol tells it, else 0
    bool minimized = false;  // state as last sent
    bool maximized = false;
};

// A window that appeared (after the compositor's first complete description
// of it) or closed.
struct Change {
    bool created;
    Toplevel window;
};

// Which protocol serves the list; None where the compositor offers none
// (GNOME, weston, or KDE Plasma to a program its desktop entry does not
// allow) or no Wayland display is reachable.
enum class Source { None, Wlroots, Plasma, Ext };

// Connects to $WAYLAND_DISPLAY once and asks for the list. Answers the
// descriptor to watch for reading, -1 when no list is offered.
int Start();
Source ListSource();
// Reads what the compositor sent (never blocks) and answers the changes it
// made, in order. Windows listed before Start answered give no changes.
std::vector<Change> TakeChanges();
// Windows open now, in the order the compositor listed them.
std::vector<Toplevel> OpenWindows();
// What is known of a window, open or lately closed; false when unknown.
bool Find(uint32_t id, Toplevel *out);
// Asks the compositor to close, minimize, maximize or activate a window;
// false when the window is unknown or already gone, or (Close) when the list
// offers no closing. A show code the list cannot carry is left to the
// compositor, which is no failure.
bool Close(uint32_t id);
bool ApplyShowCode(uint32_t id, UINT show);
// Ends the connection (tests; the list is read again by the next Start).
void Stop();

}  // namespace win16::desktop::wayland
