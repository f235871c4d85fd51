// The book of a Wayland compositor's windows, read on a connection of our
// own: the Qt platform in use may be X11, and even a Wayland Qt gives no
// access to its display. Whichever protocol serves fills the book
// (wlroots.cpp, plasma.cpp, ext.cpp); the calls below answer from it alike.
#include "toplevels.h"

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>

#include "../backend.h"
#include "list.h"

namespace win16::desktop::wayland {
namespace {

// Closed windows remembered; older ones are forgotten.
constexpr size_t kClosedWindows = 256;

// A global the compositor offers, as its registry named it.
struct Offer {
    std::string interface;
    uint32_t name;
    uint32_t version;
};

struct Entry {
    void *proxy = nullptr;   // the protocol's object for the window
    Toplevel window;         // what is known so far
    bool described = false;  // its first description came: the window was announced
    bool before = false;     // listed in Start's round trips, before watching began
};

struct List {
    wl_display *display = nullptr;
    wl_registry *registry = nullptr;
    wl_seat *seat = nullptr;              // for activation
    std::vector<Offer> offers;            // the globals offered when connecting
    const Protocol *protocol = nullptr;   // the one bound, null when none
    bool starting = false;                // inside Start's round trips
    uint32_t nextId = 1;
    std::map<uint32_t, Entry> open;       // by our id
    std::vector<uint32_t> order;          // open ids, as listed
    std::map<uint32_t, Toplevel> closed;  // lately closed, by our id
    std::deque<uint32_t> closedOrder;     // oldest first
    std::vector<Change> changes;          // not yet taken
};

List &TheList() {
    static List *list = new List;  // never destroyed, as the X11 watch
    return *list;
}

void OnGlobal(void *, wl_registry *registry, uint32_t name, const char *interface, uint32_t version) {
    List &l = TheList();
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !l.seat) {
        l.seat = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        return;
    }
    l.offers.push_back({interface, name, version});
}

void OnGlobalRemove(void *, wl_registry *, uint32_t) {}

const wl_registry_listener kRegistryListener = {.global = OnGlobal, .global_remove = OnGlobalRemove};

void Forget(List &l) {
    for (auto &[id, e] : l.open) l.protocol->release(e.proxy);
    l.open.clear();
    l.order.clear();
}

// Closes the connection; what is known of closed windows stays.
void Disconnect(List &l) {
    if (!l.display) return;
    if (l.protocol) {
        Forget(l);
        l.protocol->stop();
    }
    if (l.seat) wl_seat_destroy(l.seat);
    wl_registry_destroy(l.registry);
    wl_display_disconnect(l.display);
    l.display = nullptr;
    l.registry = nullptr;
    l.seat = nullptr;
    l.protocol = nullptr;
    l.offers.clear();
    l.changes.clear();
}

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
    if (wl_display_get_error(l.display)) Disconnect(l);
}

Entry *OpenEntry(uint32_t id) {
    List &l = TheList();
    Pump();
    auto it = l.open.find(id);
    return it == l.open.end() ? nullptr : &it->second;
}

}  // namespace

uint32_t Listed(void *proxy) {
    List &l = TheList();
    uint32_t id = MakeId(IdTag::Wayland, l.nextId++);
    Entry &e = l.open[id];
    e.proxy = proxy;
    e.window.id = id;
    l.order.push_back(id);
    return id;
}

Toplevel *RecordOf(uint32_t id) {
    List &l = TheList();
    auto it = l.open.find(id);
    return it == l.open.end() ? nullptr : &it->second.window;
}

void SetTitle(uint32_t id, const char *title) {
    if (Toplevel *t = RecordOf(id)) t->title = title ? title : "";
}

void SetAppId(uint32_t id, const char *appId) {
    if (Toplevel *t = RecordOf(id)) t->appId = appId ? appId : "";
}

void Described(uint32_t id) {
    List &l = TheList();
    auto it = l.open.find(id);
    if (it == l.open.end() || it->second.described) return;
    it->second.described = true;
    if (l.starting) it->second.before = true;
    else l.changes.push_back({true, it->second.window});
}

void Closed(uint32_t id) {
    List &l = TheList();
    auto it = l.open.find(id);
    if (it == l.open.end()) return;
    if (it->second.described && !it->second.before) l.changes.push_back({false, it->second.window});
    l.closed[id] = it->second.window;
    l.closedOrder.push_back(id);
    while (l.closedOrder.size() > kClosedWindows) {
        l.closed.erase(l.closedOrder.front());
        l.closedOrder.pop_front();
    }
    l.protocol->release(it->second.proxy);
    l.open.erase(it);
    l.order.erase(std::remove(l.order.begin(), l.order.end(), id), l.order.end());
}

void ListEnded() {
    // The compositor stopped the list: no more will come, and what it held
    // can no longer be asked anything.
    List &l = TheList();
    Forget(l);
    l.protocol = nullptr;
}

int Start(const Protocol &protocol) {
    List &l = TheList();
    if (l.protocol) return -1;  // another list serves
    if (!l.display) {
        const char *name = std::getenv("WAYLAND_DISPLAY");
        if (!name || !*name) return -1;
        l.display = wl_display_connect(nullptr);
        if (!l.display) return -1;
        l.registry = wl_display_get_registry(l.display);
        wl_registry_add_listener(l.registry, &kRegistryListener, nullptr);
        // One round trip finds the globals, for every protocol asked after.
        wl_display_roundtrip(l.display);
    }
    auto offer = std::find_if(l.offers.begin(), l.offers.end(),
                              [&](const Offer &o) { return o.interface == protocol.global; });
    if (offer == l.offers.end() || !protocol.bind(l.registry, offer->name, offer->version)) return -1;
    l.protocol = &protocol;
    // The next round trip brings the windows open now with their
    // descriptions, which are not news. A list that names its windows first
    // and describes them on objects asked for needs a third.
    l.starting = true;
    wl_display_roundtrip(l.display);
    if (l.protocol) wl_display_roundtrip(l.display);
    l.starting = false;
    if (!l.protocol) return -1;
    return wl_display_get_fd(l.display);
}

void Stop(const Protocol &protocol) {
    List &l = TheList();
    if (!l.protocol || l.protocol == &protocol) Disconnect(l);
}

int Descriptor() {
    List &l = TheList();
    return l.display && l.protocol ? wl_display_get_fd(l.display) : -1;
}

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
        const Entry &e = l.open.at(id);
        if (e.described) out.push_back(e.window);
    }
    return out;
}

bool Find(uint32_t id, Toplevel *out) {
    List &l = TheList();
    if (Entry *e = OpenEntry(id)) {
        *out = e->window;
        return true;
    }
    auto it = l.closed.find(id);
    if (it == l.closed.end()) return false;
    *out = it->second;
    return true;
}

bool Close(uint32_t id) {
    Entry *e = OpenEntry(id);
    if (!e || !TheList().protocol->close) return false;
    TheList().protocol->close(e->proxy);
    wl_display_flush(TheList().display);
    return true;
}

bool ApplyShowCode(uint32_t id, UINT show) {
    List &l = TheList();
    Entry *e = OpenEntry(id);
    if (!e) return false;
    if (!l.protocol->show) return true;
    l.protocol->show(e->proxy, e->window, show, l.seat);
    wl_display_flush(l.display);
    return true;
}

}  // namespace win16::desktop::wayland
