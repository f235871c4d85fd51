// The calls of win16/desktop.h over the table of backends: each call about
// a window goes to the backend whose id it is, and watching gathers what
// every started backend reports.
#include <cstdlib>

#include "backend.h"

namespace win16::desktop {
namespace {

// Every kind of window list the layer reads. The X display serves beside
// the others; of the rest, the first the session offers serves, so a
// compositor that offers the common list beside its own is read through
// its own, which can also act on windows.
const Backend *const kBackends[] = {
    &kX11Backend,
    &kWlrootsBackend,
    &kPlasmaBackend,
    &kExtBackend,
    &kGnomeBackend,
};

struct Core {
    bool started = false;                 // StartWatching has run
    std::vector<const Backend *> serving;  // started, in table order
    std::string ownAppId;
};

Core &TheCore() {
    static Core *core = new Core;  // never destroyed: backends outlive static destructors
    return *core;
}

const Backend *BackendOf(uint32_t id) {
    for (const Backend *b : kBackends)
        if (b->owns(id)) return b;
    return nullptr;
}

}  // namespace

const std::string &OwnAppId() { return TheCore().ownAppId; }

std::vector<uint32_t> Windows() {
    std::vector<uint32_t> out;
    for (const Backend *b : kBackends) {
        std::vector<uint32_t> some = b->windows();
        out.insert(out.end(), some.begin(), some.end());
    }
    return out;
}

std::string WindowTitle(uint32_t id) {
    const Backend *b = BackendOf(id);
    return b ? b->title(id) : std::string();
}

std::string KnownTitle(uint32_t id) {
    const Backend *b = BackendOf(id);
    if (!b) return {};
    return b->knownTitle ? b->knownTitle(id) : b->title(id);
}

std::string WindowClass(uint32_t id) {
    const Backend *b = BackendOf(id);
    return b ? b->windowClass(id) : std::string();
}

pid_t WindowOwner(uint32_t id) {
    const Backend *b = BackendOf(id);
    return b ? b->owner(id) : 0;
}

bool IsLocalWindow(uint32_t id) {
    const Backend *b = BackendOf(id);
    return b && b->localWindows;
}

bool PostToWindow(uint32_t id, UINT msg, WPARAM wParam, LPARAM lParam) {
    const Backend *b = BackendOf(id);
    if (!b) return false;
    if (b->post) return b->post(id, msg, wParam, lParam);
    return msg == WM_CLOSE && b->close && b->close(id);
}

bool ApplyShowCode(uint32_t id, UINT show) {
    const Backend *b = BackendOf(id);
    return b && b->show(id, show);
}

void SetOwnAppId(const std::string &appId) { TheCore().ownAppId = appId; }

void StartWatching() {
    Core &core = TheCore();
    if (core.started) return;
    core.started = true;
    bool alone = false;  // a backend that serves alone has started
    std::vector<const Backend *> idle;
    for (const Backend *b : kBackends) {
        if ((b->alongside || !alone) && b->start()) {
            core.serving.push_back(b);
            alone |= !b->alongside;
        } else {
            idle.push_back(b);
        }
    }
    // Only now: backends that share a connection (the Wayland lists) look
    // for their protocol on the one the first of them opened.
    for (const Backend *b : idle) b->stop();
}

bool SeesEveryWindow() {
    // The X display holds every window of an X11 session; a Wayland
    // session's native windows are on a compositor's list or nowhere.
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    if (!wayland || !*wayland) return true;
    for (const Backend *b : TheCore().serving)
        if (!b->alongside && (!b->listing || b->listing())) return true;
    return false;
}

std::vector<int> Descriptors() {
    std::vector<int> out;
    for (const Backend *b : TheCore().serving)
        if (int fd = b->descriptor(); fd >= 0) out.push_back(fd);
    return out;
}

std::vector<Notice> TakeNotices() {
    std::vector<Notice> out;
    for (const Backend *b : TheCore().serving) {
        std::vector<Notice> some = b->take();
        out.insert(out.end(), some.begin(), some.end());
    }
    return out;
}

int NoticesDueInMs() {
    int soonest = -1;
    for (const Backend *b : TheCore().serving)
        if (int ms = b->dueInMs(); ms >= 0 && (soonest < 0 || ms < soonest)) soonest = ms;
    return soonest;
}

}  // namespace win16::desktop
