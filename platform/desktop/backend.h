// One kind of window list behind the calls of win16/desktop.h. Each backend
// lives in a folder of its own (x11/, wayland/, gnome/) and offers an entry
// of this kind; windows.cpp holds the table of them, starts those the
// session offers, routes every call about a window to the backend whose id
// it is, and gathers the notices. Internal to platform/desktop.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "win16/desktop.h"

namespace win16::desktop {

// Window ids. X resource ids leave their top three bits clear; a backend
// whose windows have no X id names them with the top bit set and its tag in
// the three bits below, so two backends' ids never meet and each knows its
// own at a glance.
enum class IdTag : uint32_t { Wayland = 1, Gnome = 2 };
constexpr uint32_t kListedBit = 0x80000000u;
constexpr int kTagShift = 28;
constexpr uint32_t kSerialMask = (1u << kTagShift) - 1;
constexpr uint32_t MakeId(IdTag tag, uint32_t serial) {
    return kListedBit | (uint32_t(tag) << kTagShift) | (serial & kSerialMask);
}
constexpr bool HasTag(uint32_t id, IdTag tag) {
    return (id & kListedBit) != 0 && ((id & ~kListedBit) >> kTagShift) == uint32_t(tag);
}

struct Backend {
    const char *name;  // what the desktop is called in messages
    // Serves beside whichever other serves: the X display, which holds the
    // Xwayland windows of any session. Of the others, the first in the
    // table whose start succeeds serves alone.
    bool alongside;
    // Every window it lists is a program's on this machine (see
    // desktop::IsLocalWindow).
    bool localWindows;
    // Starts watching; false where the session offers no such list. Then
    // only `stop` is called, which lets go of what the attempt opened.
    bool (*start)();
    // The descriptor to poll for reading now, -1 while there is none. It may
    // change from one `take` to the next (a lost server, a new one found).
    int (*descriptor)();
    // Reads what came without blocking and answers the notices, in order:
    // created for a window a taskbar would show (the backend tells: no
    // panels, desktops, notifications, on-screen displays or skip-taskbar
    // windows; nor an Xwayland window, which is the X11 backend's),
    // destroyed for a window that had a created notice.
    std::vector<Notice> (*take)();
    // Milliseconds until `take` has work that no descriptor wakes up for
    // (0: at once), -1 when none.
    int (*dueInMs)();
    // Whether the id is one this backend hands out.
    bool (*owns)(uint32_t id);
    // Other programs' windows it lists now, topmost first where it knows.
    std::vector<uint32_t> (*windows)();
    // What it knows of a window, open or lately gone; empty or 0 when
    // unknown. `title` may ask the server, `knownTitle` (null: `title`
    // serves) only remembers.
    std::string (*title)(uint32_t id);
    std::string (*knownTitle)(uint32_t id);
    std::string (*windowClass)(uint32_t id);
    pid_t (*owner)(uint32_t id);
    // Posts a window message; null where its windows take no messages but
    // the request to close, which `close` carries.
    bool (*post)(uint32_t id, UINT msg, WPARAM wParam, LPARAM lParam);
    // Asks a window to close; false when it is gone. Null: the list cannot.
    bool (*close)(uint32_t id);
    // Shows a window as a show code says; false when it is known to be
    // gone. What the list cannot ask for it leaves to the desktop, which is
    // no failure.
    bool (*show)(uint32_t id, UINT show);
    // Stops watching (also after a `start` that failed); what is known of
    // windows gone stays answerable.
    void (*stop)();
    // Whether it lists the session's windows now (a list can end, or come
    // only later); null: for as long as it serves.
    bool (*listing)();
};

// The table, in windows.cpp's order. A new backend lives in a folder of
// its own, names its windows with an IdTag of its own, offers its entry
// here and takes its place in the table.
extern const Backend kX11Backend;
extern const Backend kWlrootsBackend;
extern const Backend kPlasmaBackend;
extern const Backend kExtBackend;
extern const Backend kGnomeBackend;

// What the core tells every backend: the app_id of this program's own
// windows (empty when not set).
const std::string &OwnAppId();

// What the X11 backend tells the others: whether the X display shows a
// window of this title, of this process where pid > 0, else of a class the
// app_id names (compared without case, as KWin lowers an X11 window's
// class). A compositor's list holds the Xwayland windows too, and leaves
// those to the X11 backend. Asked while the X display is lost, it also
// takes the question as a sign that Xwayland may be back.
bool ShownOnX11(const std::string &title, pid_t pid, const std::string &appId);

}  // namespace win16::desktop
