// The wlroots compositors' list of toplevel windows (sway, Hyprland, labwc,
// river, Wayfire), read on a connection of our own: the Qt platform in use
// may be X11, and even a Wayland Qt gives no access to its display.
#include "toplevels.h"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>

#include "foreign-toplevel-client-protocol.h"

namespace win16::desktop::wayland {
namespace {

// Closed windows remembered; older ones are forgotten.
constexpr size_t kClosedWindows = 256;

struct Handle {
    zwlr_foreign_toplevel_handle_v1 *proxy = nullptr;
    Toplevel window;          // what is known so far
    bool described = false;   // a first `done` came: the window was announced
    bool before = false;      // listed in the first round trip, before watching began
};

struct List {
    wl_display *display = nullptr;
    wl_registry *registry = nullptr;
    wl_seat *seat = nullptr;                                  // for activation
    zwlr_foreign_toplevel_manager_v1 *manager = nullptr;
    bool tried = false;                                       // Start has looked for the list
    bool starting = false;                                    // inside Start's round trips
    uint32_t nextId = 1;
    std::map<uint32_t, Handle> open;                          // by our id
    std::vector<uint32_t> order;                              // open ids, as listed
    std::map<uint32_t, Toplevel> closed;                      // lately closed, by our id
    std::deque<uint32_t> closedOrder;                         // oldest first
    std::vector<Change> changes;                              // not yet taken
};

List &TheList() {
    static List *list = new List;  // never destroyed, as the X11 watch
    return *list;
}

Handle *HandleOf(void *data) {
    List &l = TheList();
    auto it = l.open.find(uint32_t(reinterpret_cast<uintptr_t>(data)));
    return it == l.open.end() ? nullptr : &it->second;
}

void OnTitle(void *data, zwlr_foreign_toplevel_handle_v1 *, const char *title) {
    if (Handle *h = HandleOf(data)) h->window.title = title ? title : "";
}

void OnAppId(void *data, zwlr_foreign_toplevel_handle_v1 *, const char *appId) {
    if (Handle *h = HandleOf(data)) h->window.appId = appId ? appId : "";
}

void OnOutput(void *, zwlr_foreign_toplevel_handle_v1 *, wl_output *) {}

void OnState(void *data, zwlr_foreign_toplevel_handle_v1 *, wl_array *states) {
    Handle *h = HandleOf(data);
    if (!h) return;
    h->window.minimized = h->window.maximized = false;
    const uint32_t *s = static_cast<const uint32_t *>(states->data);
    for (size_t i = 0; i < states->size / sizeof(uint32_t); ++i) {
        if (s[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MINIMIZED) h->window.minimized = true;
        if (s[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MAXIMIZED) h->window.maximized = true;
    }
}

void OnDone(void *data, zwlr_foreign_toplevel_handle_v1 *) {
    Handle *h = HandleOf(data);
    if (!h || h->described) return;
    h->described = true;
    if (TheList().starting) h->before = true;
    else TheList().changes.push_back({true, h->window});
}

void OnClosed(void *data, zwlr_foreign_toplevel_handle_v1 *proxy) {
    List &l = TheList();
    uint32_t id = uint32_t(reinterpret_cast<uintptr_t>(data));
    auto it = l.open.find(id);
    if (it != l.open.end()) {
        if (it->second.described && !it->second.before) l.changes.push_back({false, it->second.window});
        l.closed[id] = it->second.window;
        l.closedOrder.push_back(id);
        while (l.closedOrder.size() > kClosedWindows) {
            l.closed.erase(l.closedOrder.front());
            l.closedOrder.pop_front();
        }
        l.open.erase(it);
        l.order.erase(std::remove(l.order.begin(), l.order.end(), id), l.order.end());
    }
    zwlr_foreign_toplevel_handle_v1_destroy(proxy);
}

void OnParent(void *, zwlr_foreign_toplevel_handle_v1 *, zwlr_foreign_toplevel_handle_v1 *) {}

const zwlr_foreign_toplevel_handle_v1_listener kHandleListener = {
    OnTitle, OnAppId, OnOutput, OnOutput, OnState, OnDone, OnClosed, OnParent,
};

void OnToplevel(void *, zwlr_foreign_toplevel_manager_v1 *, zwlr_foreign_toplevel_handle_v1 *proxy) {
    List &l = TheList();
    uint32_t id = kIdBit | (l.nextId++ & ~kIdBit);
    Handle &h = l.open[id];
    h.proxy = proxy;
    h.window.id = id;
    l.order.push_back(id);
    zwlr_foreign_toplevel_handle_v1_add_listener(proxy, &kHandleListener,
                                                 reinterpret_cast<void *>(uintptr_t(id)));
}

void OnFinished(void *, zwlr_foreign_toplevel_manager_v1 *manager) {
    // The compositor stopped the list: every window it held is as good as
    // closed for us, and no more will come.
    List &l = TheList();
    zwlr_foreign_toplevel_manager_v1_destroy(manager);
    l.manager = nullptr;
}

const zwlr_foreign_toplevel_manager_v1_listener kManagerListener = {OnToplevel, OnFinished};

void OnGlobal(void *, wl_registry *registry, uint32_t name, const char *interface, uint32_t version) {
    List &l = TheList();
    if (std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0 && !l.manager) {
        uint32_t v = std::min<uint32_t>(version, 3);
        l.manager = static_cast<zwlr_foreign_toplevel_manager_v1 *>(
            wl_registry_bind(registry, name, &zwlr_foreign_toplevel_manager_v1_interface, v));
        zwlr_foreign_toplevel_manager_v1_add_listener(l.manager, &kManagerListener, nullptr);
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !l.seat) {
        l.seat = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    }
}

void OnGlobalRemove(void *, wl_registry *, uint32_t) {}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

// Reads whatever the compositor sent without blocking and runs the handlers.
void Pump() {
    List &l = TheList();
    if (!l.display) return;
    while (wl_display_prepare_read(l.display) != 0) wl_display_dispatch_pending(l.display);
    wl_display_flush(l.display);
    pollfd p{wl_display_get_fd(l.display), POLLIN, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) wl_display_read_events(l.display);
    else wl_display_cancel_read(l.display);
    wl_display_dispatch_pending(l.display);
    if (wl_display_get_error(l.display)) Stop();
}

Handle *OpenHandle(uint32_t id) {
    List &l = TheList();
    Pump();
    auto it = l.open.find(id);
    return it == l.open.end() ? nullptr : &it->second;
}

}  // namespace

int Start() {
    List &l = TheList();
    if (l.tried) return l.display && l.manager ? wl_display_get_fd(l.display) : -1;
    l.tried = true;
    const char *name = std::getenv("WAYLAND_DISPLAY");
    if (!name || !*name) return -1;
    l.display = wl_display_connect(nullptr);
    if (!l.display) return -1;
    l.registry = wl_display_get_registry(l.display);
    wl_registry_add_listener(l.registry, &kRegistryListener, nullptr);
    l.starting = true;
    // One round trip finds the globals; the next brings the windows open now
    // with their descriptions, which are not news.
    wl_display_roundtrip(l.display);
    if (l.manager) wl_display_roundtrip(l.display);
    l.starting = false;
    if (!l.manager) {
        Stop();
        l.tried = true;  // no list here; don't ask again
        return -1;
    }
    return wl_display_get_fd(l.display);
}

Source ListSource() { return TheList().manager ? Source::Wlroots : Source::None; }

std::vector<Change> TakeChanges() {
    Pump();
    std::vector<Change> out;
    out.swap(TheList().changes);
    return out;
}

std::vector<Toplevel> OpenWindows() {
    Pump();
    List &l = TheList();
    std::vector<Toplevel> out;
    for (uint32_t id : l.order) {
        const Handle &h = l.open.at(id);
        if (h.described) out.push_back(h.window);
    }
    return out;
}

bool Find(uint32_t id, Toplevel *out) {
    List &l = TheList();
    if (Handle *h = OpenHandle(id)) {
        *out = h->window;
        return true;
    }
    auto it = l.closed.find(id);
    if (it == l.closed.end()) return false;
    *out = it->second;
    return true;
}

bool Close(uint32_t id) {
    Handle *h = OpenHandle(id);
    if (!h) return false;
    zwlr_foreign_toplevel_handle_v1_close(h->proxy);
    wl_display_flush(TheList().display);
    return true;
}

bool ApplyShowCode(uint32_t id, UINT show) {
    List &l = TheList();
    Handle *h = OpenHandle(id);
    if (!h) return false;
    switch (show) {
    case SW_SHOWMINNOACTIVE:
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
        zwlr_foreign_toplevel_handle_v1_set_minimized(h->proxy);
        break;
    case SW_SHOWMAXIMIZED:
        zwlr_foreign_toplevel_handle_v1_set_maximized(h->proxy);
        break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOW:
        if (h->window.minimized) zwlr_foreign_toplevel_handle_v1_unset_minimized(h->proxy);
        if (show == SW_RESTORE && h->window.maximized) zwlr_foreign_toplevel_handle_v1_unset_maximized(h->proxy);
        if (l.seat) zwlr_foreign_toplevel_handle_v1_activate(h->proxy, l.seat);
        break;
    default:
        // Showing without activation is what a new window gets anyway.
        break;
    }
    wl_display_flush(l.display);
    return true;
}

void Stop() {
    List &l = TheList();
    l.tried = false;
    if (!l.display) return;
    for (auto &[id, h] : l.open) zwlr_foreign_toplevel_handle_v1_destroy(h.proxy);
    l.open.clear();
    l.order.clear();
    if (l.manager) zwlr_foreign_toplevel_manager_v1_stop(l.manager);
    if (l.seat) wl_seat_destroy(l.seat);
    wl_registry_destroy(l.registry);
    wl_display_disconnect(l.display);
    l.display = nullptr;
    l.registry = nullptr;
    l.seat = nullptr;
    l.manager = nullptr;
    l.changes.clear();
}

}  // namespace win16::desktop::wayland
