// The layer's view of other programs' windows, whichever desktop shows them:
// the X display (an X11 session, and Xwayland in a Wayland one) and the
// window list a Wayland compositor lends (wlroots, KDE Plasma, the common
// ext list; GNOME's through the kit's Shell extension). One set of calls;
// behind them one table of backends, one folder each
// (platform/desktop/backend.h), so the caller never asks which desktop it
// is on. Not for application code: USER's EnumWindows, GetWindowText,
// GetWindowWord and PostMessage are built on it in the Qt layer. Programs
// that reach only the X display (the console tools) use win16/x11.h.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "win16/types.h"

namespace win16::desktop {

// A window is named by a 32-bit id that is unique among every backend's:
// an X window by its X id, a compositor's window by an id with the top bit
// set, which X ids never have.

// Other programs' top-level windows open now: the X display's topmost
// first, then those a compositor lists.
std::vector<uint32_t> Windows();

// What a window says of itself, open or lately gone: its title (which may
// ask the server), the title last known without asking (for a window just
// reported destroyed, whose id may already name another), its class (the
// app_id a Wayland program gives itself, or an X window's WM_CLASS class),
// and the process owning it where the desktop tells (else 0).
std::string WindowTitle(uint32_t id);
std::string KnownTitle(uint32_t id);
std::string WindowClass(uint32_t id);
pid_t WindowOwner(uint32_t id);
// True when the window is surely a program's on this machine, so one whose
// owner is not told may still be found by its class among the programs
// started here (every compositor's window is; an X window may be a remote
// program's).
bool IsLocalWindow(uint32_t id);

// Posts a message to a window: through the desktop protocol on the X
// display; a compositor's window takes only WM_CLOSE, as a request to close.
// True only when delivered to a window that still exists.
bool PostToWindow(uint32_t id, UINT msg, WPARAM wParam, LPARAM lParam);
// Asks for the window to be shown as a show code says (SW_SHOWMINNOACTIVE,
// SW_SHOWMAXIMIZED, SW_RESTORE ...) through whatever manages it; false when
// the window is gone. What the desktop cannot carry out is left undone, and
// nothing fails.
bool ApplyShowCode(uint32_t id, UINT show);

// False where programs may open windows that nothing here sees: a Wayland
// session whose compositor lends no list of its windows (while watching).
// There a program's end is the only sign that its windows are gone.
bool SeesEveryWindow();

// Watching other programs' windows come and go.
struct Notice {
    bool created;  // true: a window appeared; false: it went away
    uint32_t id;   // the window
};
// Starts every backend the session offers: the X display where one is
// reachable, and the first of the compositors' lists that answers. Windows
// already open give no notices. Calling it again does nothing.
void StartWatching();
// Windows of this program, named by the app_id it gives a compositor, are
// never announced. Call before StartWatching.
void SetOwnAppId(const std::string &appId);
// The descriptors to poll for reading now. They change when a backend loses
// its server or finds a new one: ask again after every TakeNotices.
std::vector<int> Descriptors();
// Reads whatever waits (never blocks) and answers the notices, in order, for
// windows of other processes only: created once for each window a taskbar
// would show (no panels, desktops, notifications, on-screen displays or
// windows that ask to be left off the taskbar; a window both on the X
// display and in a compositor's list is announced once), destroyed for a
// window that had a created notice. One call does a bounded amount of work,
// so a flood of windows never holds up the caller's timers.
std::vector<Notice> TakeNotices();
// Milliseconds until TakeNotices has work that no descriptor wakes up for
// (0: at once; a new compositor window is announced a moment after it
// appears, once it is known not to be an Xwayland window), -1 when none.
// Other calls here may read from a server too: ask after them as well.
int NoticesDueInMs();

}  // namespace win16::desktop
