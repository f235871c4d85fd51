// The X display as a backend: the root-window watch for the notices, the
// desktop protocol for titles, owners and messages, the window manager for
// show codes. It serves beside any compositor's list, which leaves the
// Xwayland windows to it. When the server goes away (Xwayland ended, and its
// compositor may start another on the same display), the dead connection
// is let go and a new server is looked for, more and more rarely, and at
// once when a compositor lists a window that may be on it.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>

#include "../backend.h"
#include "connection.h"
#include "probe.h"
#include "watch.h"
#include "win16/x11.h"

namespace win16::x11 {
namespace {

using namespace detail;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kFirstPause{250};      // before the first look for a new server
constexpr milliseconds kLongestPause{30000};  // between looks, at most
constexpr milliseconds kAnswerWait{2000};     // for a server to answer a look

struct Link {
    int fd = -1;              // the shared connection's descriptor while watching
    bool lost = false;        // the server went away: a new one is looked for
    milliseconds pause = kFirstPause;  // before the next look
    Clock::time_point next;   // when the next look starts, or (probing) is given up
    ServerProbe probe;        // the look under way, if any
};

Link &TheLink() {
    static Link *link = new Link;  // never destroyed, as the watch
    return *link;
}

void LookLater(Link &l) {
    l.probe.Close();
    l.next = Clock::now() + l.pause;
    l.pause = std::min(l.pause * 2, kLongestPause);
}

// The server is gone: nothing is read from its connection again.
void Lose(Link &l) {
    ForgetServer();
    CloseLostConnection();
    l.fd = -1;
    l.lost = true;
    l.pause = kFirstPause;
    LookLater(l);
}

// One step of looking for a new server on the display.
void Look(Link &l) {
    Clock::time_point now = Clock::now();
    if (l.probe.descriptor() < 0) {
        if (now < l.next) return;
        if (!l.probe.Start()) return LookLater(l);
        l.next = now + kAnswerWait;
        return;
    }
    ServerProbe::Answer answer = l.probe.Check();
    if (answer == ServerProbe::Answer::Waiting && now < l.next) return;
    l.probe.Close();
    if (answer == ServerProbe::Answer::Answered && Reopen() && (l.fd = StartWatching()) >= 0) {
        l.lost = false;
        return;
    }
    LookLater(l);
}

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
    Link &l = TheLink();
    l.fd = StartWatching();
    return l.fd >= 0;
}

int Descriptor() {
    Link &l = TheLink();
    return l.lost ? l.probe.descriptor() : l.fd;
}

std::vector<desktop::Notice> Take() {
    Link &l = TheLink();
    if (l.lost) {
        Look(l);
        return {};
    }
    std::vector<desktop::Notice> out = TakeNotices();
    if (l.fd >= 0 && !Connection()) Lose(l);
    return out;
}

int DueInMs() {
    Link &l = TheLink();
    if (!l.lost) return NoticesWaiting() ? 0 : -1;
    auto left = std::chrono::duration_cast<milliseconds>(l.next - Clock::now()).count();
    return int(std::max<int64_t>(0, left) + 1);
}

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
    Link &l = TheLink();
    if (l.fd >= 0) StopWatching();
    l.fd = -1;
    l.lost = false;
    l.probe.Close();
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
    if (Link &l = TheLink(); l.lost) {
        // A compositor lists a new window, which may be Xwayland's: look for
        // a new server now rather than after the pause.
        if (l.probe.descriptor() < 0) {
            l.next = Clock::now();
            l.pause = kFirstPause;
        }
        return false;
    }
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
