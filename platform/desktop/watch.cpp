// Watching the root window for other programs' top-level windows. What a
// window says about itself is read when it is mapped and followed on
// property changes, because nothing can be read once it is destroyed; the
// record outlives the window for a while so its title and owner still answer.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <unordered_map>
#include <unordered_set>

#include "connection.h"
#include "enumerate.h"
#include "watch.h"
#include "win16/desktop.h"

namespace win16::desktop {
namespace {

using namespace detail;

// Gone windows remembered; older ones are forgotten.
constexpr size_t kGoneWindows = 256;

struct Known {
    std::string title;     // last title read
    int owner = 0;         // owning process, 0 if unknown
    bool announced = false;  // a created notice was given for it
};

struct Watch {
    bool on = false;                                    // root events are selected
    std::unordered_map<xcb_window_t, Known> live;       // by client window
    std::unordered_map<xcb_window_t, xcb_window_t> clientOfTop;  // root child -> client
    std::unordered_set<xcb_window_t> before;            // root children older than the watch
    std::unordered_set<xcb_window_t> framed;            // taken from the root into a frame, not yet announced
    std::unordered_map<xcb_window_t, Known> gone;       // destroyed windows, by client
    std::deque<xcb_window_t> goneOrder;                 // oldest first
};

// Never destroyed: a library's unload code may still end the watch after
// the process's static objects have gone.
Watch &TheWatch() {
    static Watch *watch = new Watch;
    return *watch;
}

void Remember(Watch &w, xcb_window_t client, const Known &k) {
    if (w.gone.count(client))
        w.goneOrder.erase(std::find(w.goneOrder.begin(), w.goneOrder.end(), client));
    w.gone[client] = k;
    w.goneOrder.push_back(client);
    while (w.goneOrder.size() > kGoneWindows) {
        w.gone.erase(w.goneOrder.front());
        w.goneOrder.pop_front();
    }
}

// The root child that holds w (w itself when it is one); 0 when w is gone.
xcb_window_t TopOf(xcb_connection_t *c, xcb_window_t w) {
    for (int depth = 0; depth <= kFrameDepth; ++depth) {
        xcb_query_tree_reply_t *r = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
        if (!r) return 0;
        xcb_window_t parent = r->parent;
        std::free(r);
        if (parent == Root()) return w;
        w = parent;
    }
    return 0;
}

// A window the manager took from the root that now lies inside top; 0 if none.
xcb_window_t FramedIn(Watch &w, xcb_connection_t *c, xcb_window_t top) {
    for (auto it = w.framed.begin(); it != w.framed.end();) {
        xcb_window_t at = TopOf(c, *it);
        if (at == top) return *it;
        it = at == 0 ? w.framed.erase(it) : std::next(it);
    }
    return 0;
}

// The client of a mapped root child is known: read it and say so.
void Announce(Watch &w, xcb_connection_t *c, xcb_window_t top, xcb_window_t client, std::vector<Notice> &out) {
    w.framed.erase(client);
    w.clientOfTop[top] = client;
    if (w.live.count(client)) return;  // its window manager gave it a new frame
    std::optional<std::string> title = CollectTitle(RequestTitle(client));
    if (!title) {
        w.clientOfTop.erase(top);
        return;
    }
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, client, XCB_CW_EVENT_MASK, &mask);
    Known k{*title, ReadOwner(client), false};
    if (k.owner != getpid()) {
        k.announced = true;
        out.push_back({true, client});
    }
    w.live[client] = k;
}

void OnMap(Watch &w, xcb_connection_t *c, const xcb_map_notify_event_t *ev, std::vector<Notice> &out) {
    if (ev->event != Root() || ev->override_redirect) return;
    xcb_window_t top = ev->window;
    if (w.before.count(top) || w.clientOfTop.count(top)) return;  // mapped again
    ClientOf resolved = ResolveClients({top}).front();
    if (!resolved.hasState) {
        // A manager may map its frame before it marks the client inside with
        // WM_STATE; the frame is no program's window, so wait for the mark.
        if (xcb_window_t inner = FramedIn(w, c, top)) {
            w.clientOfTop[top] = inner;
            return;
        }
    }
    Announce(w, c, top, resolved.hasState ? resolved.client : top, out);
}

// A window leaving the root for a manager's frame is followed until the
// manager marks it as managed (WM_STATE), which may come after the frame maps.
void OnReparent(Watch &w, xcb_connection_t *c, const xcb_reparent_notify_event_t *ev) {
    if (ev->event != Root() || w.before.count(ev->window) || w.live.count(ev->window)) return;
    if (ev->parent == Root()) {
        w.framed.erase(ev->window);
        return;
    }
    w.framed.insert(ev->window);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, ev->window, XCB_CW_EVENT_MASK, &mask);
}

void OnProperty(Watch &w, xcb_connection_t *c, const xcb_property_notify_event_t *ev, std::vector<Notice> &out) {
    if (ev->atom == Atom(AtomId::WmState) && !w.live.count(ev->window)) {
        // The mark a mapped frame was waiting for.
        auto pending = std::find_if(w.clientOfTop.begin(), w.clientOfTop.end(),
                                    [&](const auto &p) { return p.second == ev->window; });
        if (pending == w.clientOfTop.end()) return;
        ClientOf resolved = ResolveClients({ev->window}).front();
        if (resolved.hasState && resolved.managed) Announce(w, c, pending->first, ev->window, out);
        return;
    }
    if (ev->atom != XCB_ATOM_WM_NAME && ev->atom != Atom(AtomId::NetWmName)) return;
    auto it = w.live.find(ev->window);
    if (it == w.live.end()) return;
    if (std::optional<std::string> title = CollectTitle(RequestTitle(ev->window))) it->second.title = *title;
}

void OnDestroy(Watch &w, const xcb_destroy_notify_event_t *ev, std::vector<Notice> &out) {
    xcb_window_t client = ev->window;
    w.before.erase(ev->window);
    if (auto top = w.clientOfTop.find(ev->window); top != w.clientOfTop.end()) {
        client = top->second;
        w.clientOfTop.erase(top);
    }
    w.framed.erase(client);
    auto it = w.live.find(client);
    if (it == w.live.end()) {
        std::erase_if(w.clientOfTop, [client](const auto &p) { return p.second == client; });
        return;
    }
    if (it->second.announced) out.push_back({false, client});
    Remember(w, client, it->second);
    w.live.erase(it);
    std::erase_if(w.clientOfTop, [client](const auto &p) { return p.second == client; });
}

const Known *Find(xcb_window_t xid) {
    Watch &w = TheWatch();
    if (auto it = w.live.find(xid); it != w.live.end()) return &it->second;
    if (auto it = w.gone.find(xid); it != w.gone.end()) return &it->second;
    return nullptr;
}

}  // namespace

int StartWatching() {
    xcb_connection_t *c = Connection();
    if (!c) return -1;
    Watch &w = TheWatch();
    if (!w.on) {
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c, Root(), XCB_CW_EVENT_MASK, &mask);
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, Root()), nullptr);
        if (tree) {
            const xcb_window_t *kids = xcb_query_tree_children(tree);
            w.before.insert(kids, kids + xcb_query_tree_children_length(tree));
            std::free(tree);
        }
        w.on = true;
        watchHooks.rememberedTitle = RememberedTitle;
        watchHooks.stop = StopWatching;
    }
    return xcb_get_file_descriptor(c);
}

std::vector<Notice> TakeNotices() {
    std::vector<Notice> out;
    xcb_connection_t *c = Connection();
    Watch &w = TheWatch();
    if (!c || !w.on) return out;
    // Replies read below can pull further events into the queue: drain until empty.
    while (xcb_generic_event_t *ev = xcb_poll_for_event(c)) {
        switch (ev->response_type & 0x7F) {
        case XCB_MAP_NOTIFY:
            OnMap(w, c, reinterpret_cast<xcb_map_notify_event_t *>(ev), out);
            break;
        case XCB_PROPERTY_NOTIFY:
            OnProperty(w, c, reinterpret_cast<xcb_property_notify_event_t *>(ev), out);
            break;
        case XCB_REPARENT_NOTIFY:
            OnReparent(w, c, reinterpret_cast<xcb_reparent_notify_event_t *>(ev));
            break;
        case XCB_DESTROY_NOTIFY:
            OnDestroy(w, reinterpret_cast<xcb_destroy_notify_event_t *>(ev), out);
            break;
        default:
            break;  // errors of unchecked requests and everything else
        }
        std::free(ev);
    }
    xcb_flush(c);
    return out;
}

namespace detail {

bool RememberedTitle(uint32_t xid, std::string *title) {
    const Known *k = Find(xid);
    if (k) *title = k->title;
    return k != nullptr;
}

int RememberedOwner(uint32_t xid) {
    const Known *k = Find(xid);
    return k ? k->owner : 0;
}

void StopWatching() {
    Watch &w = TheWatch();
    w.on = false;
    w.before.clear();
    w.clientOfTop.clear();
    w.framed.clear();
    // Live windows can no longer be followed; keep what is known of them.
    for (auto &[client, k] : w.live) Remember(w, client, k);
    w.live.clear();
}

}  // namespace detail
}  // namespace win16::desktop
