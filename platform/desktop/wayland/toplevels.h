// Other programs' windows as a Wayland compositor lists them, for sessions
// where native windows never reach the X display: the book that the
// wlroots, KDE Plasma and ext lists fill alike (list.h), on a connection of
// its own. Internal to the Wayland backends (backend.cpp), which tell the
// Xwayland windows in it apart.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "win16/types.h"

namespace win16::desktop::wayland {

struct Protocol;

// What the compositor told of a window. Kept after it closed, for a while,
// so the title and owner still answer.
struct Toplevel {
    uint32_t id = 0;      // our name for it (tagged IdTag::Wayland)
    std::string title;    // as last sent
    std::string appId;    // the program's own name for itself (often its desktop entry)
    pid_t pid = 0;        // owning process where the protocol tells it, else 0
    bool minimized = false;  // state as last sent
    bool maximized = false;
    bool taskbar = true;     // a taskbar would show it (a list that tells otherwise: KDE Plasma's)
};

// A window that appeared (after the compositor's first complete description
// of it) or closed.
struct Change {
    bool created;
    Toplevel window;
};

// Connects to $WAYLAND_DISPLAY (once, for every protocol asked for) and
// takes up the protocol's list if the compositor offers it and no other
// list is taken. Answers the descriptor to watch for reading, -1 when the
// list is not taken up.
int Start(const Protocol &protocol);
// The protocol's list is no longer wanted: it is stopped where it was the
// one taken up, and the connection closes unless another list serves.
void Stop(const Protocol &protocol);
// The connection's descriptor while a list serves, -1 once it has ended
// (the compositor went away).
int Descriptor();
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

}  // namespace win16::desktop::wayland
