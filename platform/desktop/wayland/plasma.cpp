// KDE Plasma's window list. KWin offers it only to programs whose installed
// desktop entry asks for it (X-KDE-Wayland-Interfaces). Unlike the wlroots
// list it names each window's process, so a task's window needs no guess.
// The manager announces a window by a number or a uuid; we ask for its
// object, which describes the window up to `initial_state` and reports
// `unmapped` when it goes.
#include <algorithm>
#include <deque>

#include "list.h"
#include "plasma-window-management-client-protocol.h"

namespace win16::desktop::wayland {
namespace {

using Window = org_kde_plasma_window;
using Manager = org_kde_plasma_window_management;

constexpr uint32_t kActive = ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE;
constexpr uint32_t kMinimized = ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_MINIMIZED;
constexpr uint32_t kMaximized = ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_MAXIMIZED;
// A window a taskbar shows: one that does not ask to be left off it, and
// that the user can close. KWin lets no one close the desktop's own
// surfaces (the desktop, panels, notifications, on-screen displays, the
// launcher and the tray's popups), some of which do not ask to be left off.
constexpr uint32_t kSkipTaskbar = ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_SKIPTASKBAR;
constexpr uint32_t kCloseable = ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_CLOSEABLE;

Manager *manager = nullptr;
// The compositor's numbers of the windows asked for last: a compositor may
// announce one window both ways, one right after the other.
std::deque<uint32_t> asked;

bool FirstAsking(uint32_t number) {
    if (std::find(asked.begin(), asked.end(), number) != asked.end()) return false;
    asked.push_back(number);
    if (asked.size() > 64) asked.pop_front();
    return true;
}

void OnTitle(void *data, Window *, const char *title) { SetTitle(IdOf(data), title); }

void OnAppId(void *data, Window *, const char *appId) { SetAppId(IdOf(data), appId); }

void OnState(void *data, Window *, uint32_t flags) {
    if (Toplevel *t = RecordOf(IdOf(data))) {
        t->minimized = (flags & kMinimized) != 0;
        t->maximized = (flags & kMaximized) != 0;
        t->taskbar = (flags & (kSkipTaskbar | kCloseable)) == kCloseable;
    }
}

void OnPid(void *data, Window *, uint32_t pid) {
    if (Toplevel *t = RecordOf(IdOf(data))) t->pid = pid_t(pid);
}

void OnUnmapped(void *data, Window *) { Closed(IdOf(data)); }

void OnInitialState(void *data, Window *) { Described(IdOf(data)); }

// What the kit has no use for.
void OnNumber(void *, Window *, int32_t) {}
void OnText(void *, Window *, const char *) {}
void OnTexts(void *, Window *, const char *, const char *) {}
void OnNothing(void *, Window *) {}
void OnParent(void *, Window *, Window *) {}
void OnGeometry(void *, Window *, int32_t, int32_t, uint32_t, uint32_t) {}

const org_kde_plasma_window_listener kWindowListener = {
    .title_changed = OnTitle,
    .app_id_changed = OnAppId,
    .state_changed = OnState,
    .virtual_desktop_changed = OnNumber,
    .themed_icon_name_changed = OnText,
    .unmapped = OnUnmapped,
    .initial_state = OnInitialState,
    .parent_window = OnParent,
    .geometry = OnGeometry,
    .icon_changed = OnNothing,
    .pid_changed = OnPid,
    .virtual_desktop_entered = OnText,
    .virtual_desktop_left = OnText,
    .application_menu = OnTexts,
    .activity_entered = OnText,
    .activity_left = OnText,
    .resource_name_changed = OnText,
};

void Follow(Window *w) { org_kde_plasma_window_add_listener(w, &kWindowListener, AsData(Listed(w))); }

void OnWindow(void *, Manager *m, uint32_t number) {
    if (FirstAsking(number)) Follow(org_kde_plasma_window_management_get_window(m, number));
}

void OnWindowWithUuid(void *, Manager *m, uint32_t number, const char *uuid) {
    if (FirstAsking(number))
        Follow(org_kde_plasma_window_management_get_window_by_uuid(m, uuid ? uuid : ""));
}

void OnShowDesktop(void *, Manager *, uint32_t) {}
void OnStackingOrder(void *, Manager *, wl_array *) {}
void OnStackingOrderUuids(void *, Manager *, const char *) {}

const org_kde_plasma_window_management_listener kManagerListener = {
    .show_desktop_changed = OnShowDesktop,
    .window = OnWindow,
    .stacking_order_changed = OnStackingOrder,
    .stacking_order_uuid_changed = OnStackingOrderUuids,
    .window_with_uuid = OnWindowWithUuid,
};

// The version KWin 5.27 offers, and the last whose events the listeners
// above know: a later one could send events they have no place for.
constexpr uint32_t kVersion = 16;

bool Bind(wl_registry *registry, uint32_t name, uint32_t version) {
    // Initial state and destroy came with version 4: below it a window is
    // never known to be fully described.
    if (version < 4) return false;
    manager = static_cast<Manager *>(wl_registry_bind(registry, name, &org_kde_plasma_window_management_interface,
                                                      std::min(version, kVersion)));
    org_kde_plasma_window_management_add_listener(manager, &kManagerListener, nullptr);
    return true;
}

void CloseWindow(void *proxy) { org_kde_plasma_window_close(static_cast<Window *>(proxy)); }

void Show(void *proxy, const Toplevel &window, UINT show, wl_seat *) {
    Window *w = static_cast<Window *>(proxy);
    switch (show) {
    case SW_SHOWMINNOACTIVE:
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
        org_kde_plasma_window_set_state(w, kMinimized, kMinimized);
        break;
    case SW_SHOWMAXIMIZED:
        org_kde_plasma_window_set_state(w, kMaximized | kMinimized | kActive, kMaximized | kActive);
        break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOW: {
        uint32_t change = kMinimized | kActive;
        if (show == SW_RESTORE && window.maximized) change |= kMaximized;
        org_kde_plasma_window_set_state(w, change, kActive);
        break;
    }
    default:
        break;
    }
}

void Release(void *proxy) { org_kde_plasma_window_destroy(static_cast<Window *>(proxy)); }

void StopListing() {
    if (manager) wl_proxy_destroy(reinterpret_cast<wl_proxy *>(manager));
    manager = nullptr;
    asked.clear();
}

}  // namespace

const Protocol kPlasmaProtocol = {
    .global = "org_kde_plasma_window_management",
    .bind = Bind,
    .close = CloseWindow,
    .show = Show,
    .release = Release,
    .stop = StopListing,
};

}  // namespace win16::desktop::wayland
