// GNOME Shell's window list (the kit's Shell extension, windowlist.h) as a
// backend. It is taken in a Wayland session whose compositor offers none of
// the Wayland window lists, where GNOME Shell runs on the session bus; the
// list itself may come and go with the extension, and the descriptor stays
// while the shell runs, so that it is read once the extension comes. The
// Xwayland windows the shell lists are the X11 backend's: the extension
// tells them apart itself, so no twin is looked for.
#include <unistd.h>

#include <cstdlib>
#include <set>

#include "../backend.h"
#include "windowlist.h"

namespace win16::desktop::gnome {
namespace {

std::set<uint32_t> &Announced() {
    static auto *announced = new std::set<uint32_t>;  // open windows given a created notice
    return *announced;
}

bool StartList() {
    // Only a Wayland session's native windows are missing from the X display.
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    return wayland && *wayland && Start() >= 0;
}

int Descriptor() { return Start(); }

std::vector<Notice> Take() {
    std::vector<Notice> out;
    for (const Change &c : TakeChanges()) {
        uint32_t id = c.window.id;
        if (!c.created) {
            if (Announced().erase(id)) out.push_back({false, id});
            continue;
        }
        bool own = c.window.pid == getpid() || (!OwnAppId().empty() && c.window.appId == OwnAppId());
        if (own || c.window.x11 || !OnTaskbar(c.window)) continue;
        Announced().insert(id);
        out.push_back({true, id});
    }
    return out;
}

bool Owns(uint32_t id) { return (id & kIdBits) == kIdBits; }

std::vector<uint32_t> OpenAnnounced() {
    std::vector<uint32_t> out;
    for (const Window &w : OpenWindows())
        if (Announced().count(w.id)) out.push_back(w.id);
    return out;
}

std::string Title(uint32_t id) {
    Window w;
    return Find(id, &w) ? w.title : std::string();
}

std::string AppId(uint32_t id) {
    Window w;
    return Find(id, &w) ? w.appId : std::string();
}

pid_t Owner(uint32_t id) {
    Window w;
    return Find(id, &w) ? w.pid : 0;
}

void StopList() {
    Stop();
    Announced().clear();
}

}  // namespace
}  // namespace win16::desktop::gnome

namespace win16::desktop {

const Backend kGnomeBackend = {
    .name = "GNOME Shell",
    .alongside = false,
    .localWindows = true,
    .start = gnome::StartList,
    .descriptor = gnome::Descriptor,
    .take = gnome::Take,
    .dueInMs = gnome::ChangesDueInMs,
    .owns = gnome::Owns,
    .windows = gnome::OpenAnnounced,
    .title = gnome::Title,
    .knownTitle = nullptr,
    .windowClass = gnome::AppId,
    .owner = gnome::Owner,
    .post = nullptr,
    .close = gnome::Close,
    .show = gnome::ApplyShowCode,
    .stop = gnome::StopList,
    .listing = gnome::Listing,
};

}  // namespace win16::desktop
