// The compositors' window lists as backends. The wlroots, KDE Plasma and
// ext lists fill one book (toplevels.cpp) and answer from it alike; they
// differ in the protocol they start. Each list also holds every Xwayland
// window, which the X11 backend already announces (with its owner): such a
// window is told by an X11 window of the same title and process or class,
// and left out here. The two lists arrive on separate connections in no
// fixed order, so a newly listed window is held for a moment before it is
// compared.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <set>

#include "../backend.h"
#include "list.h"
#include "toplevels.h"

namespace win16::desktop::wayland {
namespace {

using Clock = std::chrono::steady_clock;

// How long a new window waits for its X11 twin to be mapped.
constexpr auto kTwinWait = std::chrono::milliseconds(250);

struct Held {
    Toplevel window;        // as first described
    Clock::time_point due;  // when it is compared and announced
};

struct Announcing {
    std::deque<Held> held;        // new windows not yet compared, oldest first
    std::set<uint32_t> announced; // open windows given a created notice
    std::set<uint32_t> twins;     // open windows that are Xwayland windows
};

Announcing &TheAnnouncing() {
    static Announcing *a = new Announcing;
    return *a;
}

void Release(Announcing &a, std::vector<Notice> &out) {
    Clock::time_point now = Clock::now();
    while (!a.held.empty() && a.held.front().due <= now) {
        Held h = a.held.front();
        a.held.pop_front();
        if (ShownOnX11(h.window.title, h.window.pid, h.window.appId)) {
            a.twins.insert(h.window.id);
        } else {
            a.announced.insert(h.window.id);
            out.push_back({true, h.window.id});
        }
    }
}

std::vector<Notice> Take() {
    Announcing &a = TheAnnouncing();
    std::vector<Notice> out;
    for (const Change &c : TakeChanges()) {
        uint32_t id = c.window.id;
        if (c.created) {
            bool own = c.window.pid == getpid() || (!OwnAppId().empty() && c.window.appId == OwnAppId());
            // The desktop's own surfaces are no user's windows.
            if (own || !c.window.taskbar) continue;
            a.held.push_back({c.window, Clock::now() + kTwinWait});
            continue;
        }
        auto held = std::find_if(a.held.begin(), a.held.end(), [id](const Held &h) { return h.window.id == id; });
        if (held != a.held.end()) {
            // Gone before it could be compared: its X11 twin may be gone too,
            // so nothing tells which kind it was. A window that lived a
            // quarter of a second is let go unannounced rather than twice.
            a.held.erase(held);
            continue;
        }
        if (a.announced.erase(id)) out.push_back({false, id});
        a.twins.erase(id);
    }
    Release(a, out);
    return out;
}

int DueInMs() {
    Announcing &a = TheAnnouncing();
    if (a.held.empty()) return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(a.held.front().due - Clock::now());
    return int(std::max<int64_t>(0, left.count()) + 1);
}

bool Owns(uint32_t id) { return HasTag(id, IdTag::Wayland); }

std::vector<uint32_t> Announced() {
    Announcing &a = TheAnnouncing();
    std::vector<uint32_t> out;
    for (const Toplevel &t : OpenWindows())
        if (a.announced.count(t.id)) out.push_back(t.id);
    return out;
}

std::string Title(uint32_t id) {
    Toplevel t;
    return Find(id, &t) ? t.title : std::string();
}

std::string AppId(uint32_t id) {
    Toplevel t;
    return Find(id, &t) ? t.appId : std::string();
}

pid_t Owner(uint32_t id) {
    Toplevel t;
    return Find(id, &t) ? t.pid : 0;
}

// A backend reading the book through one protocol.
template <const Protocol &P>
constexpr Backend Listing(const char *name) {
    return {
        .name = name,
        .alongside = false,
        .localWindows = true,
        .start = [] { return Start(P) >= 0; },
        .descriptor = Descriptor,
        .take = Take,
        .dueInMs = DueInMs,
        .owns = Owns,
        .windows = Announced,
        .title = Title,
        .knownTitle = nullptr,
        .windowClass = AppId,
        .owner = Owner,
        .post = nullptr,
        .close = Close,
        .show = ApplyShowCode,
        .stop = [] { Stop(P); },
        .listing = [] { return Descriptor() >= 0; },
    };
}

}  // namespace
}  // namespace win16::desktop::wayland

namespace win16::desktop {

const Backend kWlrootsBackend = wayland::Listing<wayland::kWlrootsProtocol>("wlroots");
const Backend kPlasmaBackend = wayland::Listing<wayland::kPlasmaProtocol>("KDE Plasma");
const Backend kExtBackend = wayland::Listing<wayland::kExtProtocol>("ext");

}  // namespace win16::desktop
