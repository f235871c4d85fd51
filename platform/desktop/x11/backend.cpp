// The X display as a backend: the root-window watch for the notices, the
// desktop protocol for titles, owners and messages, the window manager for
// show codes. It serves beside any compositor's list, which leaves the
// Xwayland windows to it.
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "../backend.h"
#include "connection.h"
#include "watch.h"
#include "win16/x11.h"

namespace win16::x11 {
namespace {

using namespace detail;

int watchFd = -1;  // the shared connection's descriptor while watching

// WM_CLASS holds two NUL-terminated names: instance and class.
std::vector<std::string> ClassNames(xcb_window_t w) {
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

bool Owns(uint32_t id) { return (id & desktop::kListedBit) == 0; }

bool Start() {
    watchFd = StartWatching();
    return watchFd >= 0;
}

int Descriptor() { return watchFd; }

std::vector<desktop::Notice> Take() { return TakeNotices(); }

int DueInMs() { return NoticesWaiting() ? 0 : -1; }

std::vector<uint32_t> OthersWindows() {
    std::vector<uint32_t> all = TopLevelWindows();
    const pid_t self = getpid();
    std::erase_if(all, [self](uint32_t xid) { return WindowOwner(xid) == self; });
    return all;
}

std::string KnownTitle(uint32_t xid) {
    std::string title;
    RememberedTitle(xid, &title);
    return title;
}

std::string Class(uint32_t xid) {
    std::vector<std::string> names = ClassNames(xid);
    return names.size() > 1 ? names[1] : std::string();
}

bool Close(uint32_t xid) { return PostToWindow(xid, WM_CLOSE, 0, 0); }

void Stop() {
    if (watchFd >= 0) StopWatching();
    watchFd = -1;
}

}  // namespace
}  // namespace win16::x11

namespace win16::desktop {

const Backend kX11Backend = {
    .name = "X11",
    .alongside = true,
    .localWindows = false,
    .start = x11::Start,
    .descriptor = x11::Descriptor,
    .take = x11::Take,
    .dueInMs = x11::DueInMs,
    .owns = x11::Owns,
    .windows = x11::OthersWindows,
    .title = x11::WindowTitle,
    .knownTitle = x11::KnownTitle,
    .windowClass = x11::Class,
    .owner = x11::WindowOwner,
    .post = x11::PostToWindow,
    .close = x11::Close,
    .show = x11::detail::ApplyShowCode,
    .stop = x11::Stop,
    .listing = nullptr,
};

bool ShownOnX11(const std::string &title, pid_t pid, const std::string &appId) {
    using namespace x11;
    if (!detail::Connection()) return false;
    for (uint32_t xid : TopLevelWindows()) {
        if (WindowTitle(xid) != title) continue;
        if (pid > 0) {
            if (WindowOwner(xid) == pid) return true;
            continue;
        }
        for (const std::string &name : ClassNames(xid))
            if (SameName(name, appId)) return true;
    }
    return false;
}

}  // namespace win16::desktop
