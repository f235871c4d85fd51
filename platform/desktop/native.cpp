// Native windows of a Wayland session, as the layer's calls see them. The
// compositor's list also holds every Xwayland window, which the X11 watch
// already announces (with its owner): such a window is told by an X11 window
// of the same title and process or class, and left out here. The two lists arrive on
// separate connections in no fixed order, so a newly listed window is held
// for a moment before it is compared.
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <deque>
#include <set>

#include "connection.h"
#include "wayland/toplevels.h"
#include "win16/desktop.h"

namespace win16::desktop {
namespace {

using Clock = std::chrono::steady_clock;
namespace wl = wayland;

// How long a new window waits for its X11 twin to be mapped.
constexpr auto kTwinWait = std::chrono::milliseconds(250);

struct Held {
    wl::Toplevel window;    // as first described
    Clock::time_point due;  // when it is compared and announced
};

struct Native {
    std::string ownAppId;         // this program's windows, left out
    std::deque<Held> held;        // new windows not yet compared, oldest first
    std::set<uint32_t> announced; // open windows given a created notice
    std::set<uint32_t> twins;     // open windows that are Xwayland windows
};

Native &TheNative() {
    static Native *n = new Native;
    return *n;
}

// WM_CLASS holds two NUL-terminated names: instance and class.
std::vector<std::string> ClassNames(xcb_window_t w) {
    using namespace detail;
    PropertyValue v = CollectProperty(RequestProperty(w, XCB_ATOM_WM_CLASS, 256));
    std::vector<std::string> names;
    std::string cur;
    for (uint8_t b : v.bytes) {
        if (b == 0) {
            names.push_back(cur);
            cur.clear();
        } else {
            cur += char(b);
        }
    }
    if (!cur.empty()) names.push_back(cur);
    return names;
}

bool SameName(const std::string &a, const std::string &b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// An X11 window of the same title, and of the same process where the
// compositor names one, or else of a class the app_id names (KWin gives an
// X11 window's class in lower case).
bool HasX11Twin(const wl::Toplevel &t) {
    if (!detail::Connection()) return false;
    for (uint32_t xid : TopLevelWindows()) {
        if (WindowTitle(xid) != t.title) continue;
        if (t.pid > 0) {
            if (WindowOwner(xid) == t.pid) return true;
            continue;
        }
        for (const std::string &name : ClassNames(xid))
            if (SameName(name, t.appId)) return true;
    }
    return false;
}

void Release(Native &n, std::vector<Notice> &out) {
    Clock::time_point now = Clock::now();
    while (!n.held.empty() && n.held.front().due <= now) {
        Held h = n.held.front();
        n.held.pop_front();
        if (HasX11Twin(h.window)) {
            n.twins.insert(h.window.id);
        } else {
            n.announced.insert(h.window.id);
            out.push_back({true, h.window.id});
        }
    }
}

}  // namespace

int StartNativeWatching() { return wl::Start(); }

void SetOwnAppId(const std::string &appId) { TheNative().ownAppId = appId; }

std::vector<Notice> TakeNativeNotices() {
    Native &n = TheNative();
    std::vector<Notice> out;
    for (const wl::Change &c : wl::TakeChanges()) {
        uint32_t id = c.window.id;
        if (c.created) {
            bool own = c.window.pid == getpid() || (!n.ownAppId.empty() && c.window.appId == n.ownAppId);
            if (own) continue;
            n.held.push_back({c.window, Clock::now() + kTwinWait});
            continue;
        }
        auto held = std::find_if(n.held.begin(), n.held.end(), [id](const Held &h) { return h.window.id == id; });
        if (held != n.held.end()) {
            // Gone before it could be compared: its X11 twin may be gone too,
            // so nothing tells which kind it was. A window that lived a
            // quarter of a second is let go unannounced rather than twice.
            n.held.erase(held);
            continue;
        }
        if (n.announced.erase(id)) out.push_back({false, id});
        n.twins.erase(id);
    }
    Release(n, out);
    return out;
}

int NativeNoticesDueInMs() {
    Native &n = TheNative();
    if (n.held.empty()) return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(n.held.front().due - Clock::now());
    return int(std::max<int64_t>(0, left.count()) + 1);
}

std::vector<uint32_t> NativeWindows() {
    Native &n = TheNative();
    std::vector<uint32_t> out;
    for (const wl::Toplevel &t : wl::OpenWindows())
        if (n.announced.count(t.id)) out.push_back(t.id);
    return out;
}

bool IsNativeWindow(uint32_t id) { return wl::IsNativeId(id); }

std::string NativeWindowTitle(uint32_t id) {
    wl::Toplevel t;
    return wl::Find(id, &t) ? t.title : std::string();
}

std::string NativeWindowAppId(uint32_t id) {
    wl::Toplevel t;
    return wl::Find(id, &t) ? t.appId : std::string();
}

pid_t NativeWindowOwner(uint32_t id) {
    wl::Toplevel t;
    return wl::Find(id, &t) ? t.pid : 0;
}

bool CloseNativeWindow(uint32_t id) { return wl::Close(id); }

bool ApplyNativeShowCode(uint32_t id, UINT show) { return wl::ApplyShowCode(id, show); }

}  // namespace win16::desktop
