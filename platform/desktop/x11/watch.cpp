// Watching the root window for other programs' top-level windows. What a
// window says about itself is read when it is mapped and followed on
// property changes, because nothing can be read once it is destroyed; the
// record outlives the window for a while so its title and owner still answer.
#include <unistd.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <deque>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "connection.h"
#include "enumerate.h"
#include "watch.h"

namespace win16::x11::detail {
namespace {

using desktop::Notice;

// Gone windows remembered; older ones are forgotten.
constexpr size_t kGoneWindows = 256;
// Windows whose answers are awaited at most. A window mapped while this many
// wait is passed over, as one gone before it could be read: no created
// notice, and so no destroyed one; its title and owner are still read when
// asked for. Answers come behind the events sent before them, so the events
// must go on being handled while answers are awaited: waiting for them with
// the events held back would only move the flood into this process.
constexpr size_t kPendingWindows = 256;
// Events read by one call at most, so that timers and the rest of the
// program's work run between calls during a flood of windows.
constexpr int kEventsPerCall = 1024;

struct Known {
    std::string title;     // last title read
    int owner = 0;         // owning process, 0 if unknown
    bool announced = false;  // a created notice was given for it
};

using Reply = std::unique_ptr<void, decltype(&std::free)>;

// One request whose answer is taken when it has come, never waited for.
struct Asked {
    unsigned int sequence = 0;  // 0: nothing asked
    bool answered = false;
    Reply reply{nullptr, &std::free};  // null also for an error (a gone window)

    void Ask(unsigned int s) {
        sequence = s;
        answered = false;
        reply.reset();
    }
    // A look that finds no answer reads from the connection, and what it
    // reads may be a flood of events: after one such look (stalled) the
    // others wait for the next round.
    bool Ready(xcb_connection_t *c, bool &stalled) {
        if (sequence == 0 || answered) return true;
        if (stalled) return false;
        void *r = nullptr;
        xcb_generic_error_t *error = nullptr;
        if (!xcb_poll_for_reply(c, sequence, &r, &error)) {
            stalled = true;
            return false;
        }
        std::free(error);
        reply.reset(r);
        answered = true;
        return true;
    }
    void Forget(xcb_connection_t *c) {
        if (sequence != 0 && !answered) xcb_discard_reply(c, sequence);
        sequence = 0;
        reply.reset();
    }
    template <typename T>
    T *Take() {
        return static_cast<T *>(reply.release());
    }
};

// A window searched for the client: its WM_STATE and its children.
struct Probe {
    xcb_window_t window = 0;
    Asked state, tree;
};

// A mapped root child on its way to a created notice, or a live window's
// title being read again.
struct Job {
    enum class Stage { Resolve, Read } stage = Stage::Resolve;
    bool retitle = false;    // only the title of a window already known
    xcb_window_t top = 0;    // the root child that was mapped
    xcb_window_t client = 0;  // whose title and owner are read
    bool destroyed = false;  // its DestroyNotify came while it waited
    int depth = 0;           // levels below top searched so far
    std::vector<Probe> probes;  // the level being searched
    Asked netName, name;        // title
    Asked clientIds, pid, machine;  // owner
    Asked windowType, state;    // whether a taskbar shows it

    // A new window's title, owner and kind, or a known one's title again.
    void AskRead(xcb_window_t w, bool whole) {
        client = w;
        TitleCookies t = RequestTitle(w);
        netName.Ask(t.netName.sequence);
        name.Ask(t.name.sequence);
        if (!whole) return;
        OwnerRequests o = RequestOwner(w);
        clientIds.Ask(o.clientIds);
        pid.Ask(o.pid);
        machine.Ask(o.machine);
        windowType.Ask(RequestProperty(w, Atom(AtomId::NetWmWindowType), 32).sequence);
        state.Ask(RequestProperty(w, Atom(AtomId::NetWmState), 32).sequence);
    }
    void ForgetRead(xcb_connection_t *c) {
        for (Asked *a : Reads()) a->Forget(c);
    }
    bool ReadReady(xcb_connection_t *c, bool &stalled) {
        bool ready = true;
        for (Asked *a : Reads()) ready = a->Ready(c, stalled) && ready;
        return ready;
    }
    std::array<Asked *, 7> Reads() { return {&netName, &name, &clientIds, &pid, &machine, &windowType, &state}; }
    bool ProbesReady(xcb_connection_t *c, bool &stalled) {
        bool ready = true;
        for (Probe &p : probes) ready = p.state.Ready(c, stalled) && p.tree.Ready(c, stalled) && ready;
        return ready;
    }
};

struct Watch {
    bool on = false;                                    // root events are selected
    std::unordered_map<xcb_window_t, Known> live;       // by client window
    std::unordered_map<xcb_window_t, xcb_window_t> clientOfTop;  // root child -> client
    std::unordered_set<xcb_window_t> before;            // root children older than the watch
    std::unordered_set<xcb_window_t> framed;            // taken from the root into a frame, not yet announced
    std::unordered_set<xcb_window_t> markedEarly;       // framed, marked while its frame's answers were awaited
    std::unordered_map<xcb_window_t, Known> gone;       // destroyed windows, by client
    std::deque<xcb_window_t> goneOrder;                 // oldest first
    std::deque<Job> jobs;                               // awaiting answers, oldest first
    xcb_generic_event_t *held = nullptr;                // taken by a look ahead, handled next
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

Job *PendingFor(Watch &w, xcb_window_t window) {
    for (Job &j : w.jobs)
        if (!j.retitle && (j.top == window || j.client == window)) return &j;
    return nullptr;
}

void ForgetWindow(Watch &w, xcb_window_t client, std::vector<Notice> &out) {
    auto it = w.live.find(client);
    if (it != w.live.end()) {
        if (it->second.announced) out.push_back({false, client});
        Remember(w, client, it->second);
        w.live.erase(it);
    }
    std::erase_if(w.clientOfTop, [client](const auto &p) { return p.second == client; });
}

// The client of a mapped root child is known: its title and owner are asked
// for (already, when the client is the root child itself).
void Announce(Watch &w, xcb_connection_t *c, Job &job, xcb_window_t client) {
    w.framed.erase(client);
    w.clientOfTop[job.top] = client;
    job.stage = Job::Stage::Read;
    if (w.live.count(client)) {  // its window manager gave it a new frame
        job.ForgetRead(c);
        job.client = 0;
        return;
    }
    if (job.client != client) {
        job.ForgetRead(c);
        job.AskRead(client, true);
    }
}

// Title and owner have come: the window is known, and said so.
void Finish(Watch &w, xcb_connection_t *c, Job &job, std::vector<Notice> &out) {
    PropertyValue net = PropertyFromReply(job.netName.Take<xcb_get_property_reply_t>());
    PropertyValue plain = PropertyFromReply(job.name.Take<xcb_get_property_reply_t>());
    std::optional<std::string> title = TitleOf(net, plain);
    if (job.retitle) {
        if (!title) return;
        if (auto it = w.live.find(job.client); it != w.live.end()) it->second.title = *title;
        else if (auto g = w.gone.find(job.client); g != w.gone.end()) g->second.title = *title;
        return;
    }
    int owner = OwnerFromReplies(job.clientIds.Take<void>(), job.pid.Take<xcb_get_property_reply_t>(),
                                 job.machine.Take<xcb_get_property_reply_t>());
    bool shown = TaskbarShows(PropertyFromReply(job.windowType.Take<xcb_get_property_reply_t>()),
                              PropertyFromReply(job.state.Take<xcb_get_property_reply_t>()));
    if (job.client == 0) return;  // already known under another frame
    if (!title) {  // gone before it could be read: never announced
        w.clientOfTop.erase(job.top);
        return;
    }
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    if (!job.destroyed) xcb_change_window_attributes(c, job.client, XCB_CW_EVENT_MASK, &mask);
    Known k{*title, owner, false};
    // Panels, desktops, notifications and the like are the desktop's own
    // surfaces, not windows a user opens: known, never announced.
    if (k.owner != getpid() && shown) {
        k.announced = true;
        out.push_back({true, job.client});
    }
    w.live[job.client] = k;
    if (job.destroyed) ForgetWindow(w, job.client, out);
}

// The level of the search below a mapped root child has been answered:
// the first window carrying WM_STATE is the client, else one level deeper.
void Resolve(Watch &w, xcb_connection_t *c, Job &job) {
    std::vector<xcb_window_t> below;
    for (Probe &p : job.probes) {
        PropertyValue v = PropertyFromReply(p.state.Take<xcb_get_property_reply_t>());
        auto *tree = p.tree.Take<xcb_query_tree_reply_t>();
        std::vector<uint32_t> l = Longs(v);
        if (v.type == Atom(AtomId::WmState) && !l.empty()) {
            std::free(tree);
            for (Probe &rest : job.probes) rest.tree.Forget(c), rest.state.Forget(c);
            job.probes.clear();
            Announce(w, c, job, p.window);
            return;
        }
        if (tree) {
            const xcb_window_t *kids = xcb_query_tree_children(tree);
            below.insert(below.end(), kids, kids + xcb_query_tree_children_length(tree));
            std::free(tree);
        }
    }
    job.probes.clear();
    if (!below.empty() && job.depth < kFrameDepth) {
        ++job.depth;
        for (xcb_window_t kid : below) {
            Probe &p = job.probes.emplace_back();
            p.window = kid;
            p.state.Ask(RequestProperty(kid, Atom(AtomId::WmState), 1).sequence);
            if (job.depth < kFrameDepth) p.tree.Ask(xcb_query_tree(c, kid).sequence);
        }
        return;
    }
    // No WM_STATE anywhere: a manager may map its frame before it marks the
    // client inside; the frame is no program's window, so wait for the mark.
    if (xcb_window_t inner = FramedIn(w, c, job.top)) {
        if (w.markedEarly.erase(inner)) {
            // Its mark came while the answers were on their way, so they may
            // predate it: ask once more, after the mark.
            job.depth = kFrameDepth;
            Probe &p = job.probes.emplace_back();
            p.window = inner;
            p.state.Ask(RequestProperty(inner, Atom(AtomId::WmState), 1).sequence);
            return;
        }
        w.clientOfTop[job.top] = inner;
        job.ForgetRead(c);
        job.stage = Job::Stage::Read;
        job.client = 0;
        return;
    }
    Announce(w, c, job, job.top);  // no window manager marked it: the root child is the client
}

// Moves every job on whose answers have come; answers the notices made.
void Progress(Watch &w, xcb_connection_t *c, std::vector<Notice> &out) {
    bool stalled = false;
    for (Job &job : w.jobs) {
        while (job.stage == Job::Stage::Resolve && job.ProbesReady(c, stalled)) Resolve(w, c, job);
        if (job.stage == Job::Stage::Read && job.ReadReady(c, stalled)) {
            Finish(w, c, job, out);
            job.top = job.client = 0;
            job.retitle = false;
            job.stage = Job::Stage::Resolve;
            job.probes.clear();
            job.depth = -1;  // done
        }
    }
    std::erase_if(w.jobs, [](const Job &j) { return j.depth < 0; });
}

void OnMap(Watch &w, xcb_connection_t *c, const xcb_map_notify_event_t *ev) {
    if (ev->event != Root() || ev->override_redirect) return;
    xcb_window_t top = ev->window;
    if (w.before.count(top) || w.clientOfTop.count(top) || PendingFor(w, top)) return;  // mapped again
    if (w.jobs.size() >= kPendingWindows) return;
    Job &job = w.jobs.emplace_back();
    job.top = top;
    Probe &p = job.probes.emplace_back();
    p.window = top;
    p.state.Ask(RequestProperty(top, Atom(AtomId::WmState), 1).sequence);
    p.tree.Ask(xcb_query_tree(c, top).sequence);
    // Without a window manager the root child is the client: its title and
    // owner are asked for at once, which saves a round trip.
    job.AskRead(top, true);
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

void OnProperty(Watch &w, xcb_connection_t *c, const xcb_property_notify_event_t *ev) {
    if (ev->atom == Atom(AtomId::WmState) && !w.live.count(ev->window)) {
        // The mark a mapped frame was waiting for.
        auto pending = std::find_if(w.clientOfTop.begin(), w.clientOfTop.end(),
                                    [&](const auto &p) { return p.second == ev->window; });
        if (pending == w.clientOfTop.end() || PendingFor(w, ev->window)) {
            if (w.framed.count(ev->window)) w.markedEarly.insert(ev->window);
            return;
        }
        ClientOf resolved = ResolveClients({ev->window}).front();
        if (!resolved.hasState || !resolved.managed) return;
        Job &job = w.jobs.emplace_back();
        job.top = pending->first;
        Announce(w, c, job, ev->window);
        return;
    }
    if (ev->atom != XCB_ATOM_WM_NAME && ev->atom != Atom(AtomId::NetWmName)) return;
    // Past the bound a change is passed over too: the title read last stays.
    if (!w.live.count(ev->window) || w.jobs.size() >= kPendingWindows) return;
    Job &job = w.jobs.emplace_back();
    job.retitle = true;
    job.stage = Job::Stage::Read;
    job.AskRead(ev->window, false);
}

void OnDestroy(Watch &w, const xcb_destroy_notify_event_t *ev, std::vector<Notice> &out) {
    xcb_window_t client = ev->window;
    w.before.erase(ev->window);
    if (Job *job = PendingFor(w, ev->window)) {
        // Announced, if it can still be read, and then said to be gone.
        job->destroyed = true;
        return;
    }
    if (auto top = w.clientOfTop.find(ev->window); top != w.clientOfTop.end()) {
        client = top->second;
        w.clientOfTop.erase(top);
    }
    w.framed.erase(client);
    w.markedEarly.erase(client);
    ForgetWindow(w, client, out);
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
    Progress(w, c, out);
    for (int n = 0; n < kEventsPerCall; ++n) {
        // Events already read first; the connection is read again (by a look
        // for answers, then for events) only once they are all handled, so
        // what waits in memory stays one read's worth.
        xcb_generic_event_t *ev = w.held ? w.held : xcb_poll_for_queued_event(c);
        w.held = nullptr;
        if (!ev) {
            Progress(w, c, out);
            ev = xcb_poll_for_event(c);
            if (!ev) break;
        }
        switch (ev->response_type & 0x7F) {
        case XCB_MAP_NOTIFY:
            OnMap(w, c, reinterpret_cast<xcb_map_notify_event_t *>(ev));
            break;
        case XCB_PROPERTY_NOTIFY:
            OnProperty(w, c, reinterpret_cast<xcb_property_notify_event_t *>(ev));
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
    Progress(w, c, out);
    xcb_flush(c);  // what answers asked for meanwhile (a frame's next level) must go out too
    return out;
}

bool NoticesWaiting() {
    xcb_connection_t *c = Connection();
    Watch &w = TheWatch();
    if (!c || !w.on) return false;
    if (!w.held) w.held = xcb_poll_for_queued_event(c);
    if (w.held) return true;
    // Answers already read from the connection wake nothing up either.
    bool stalled = false;
    for (Job &job : w.jobs) {
        if (job.stage == Job::Stage::Read ? job.ReadReady(c, stalled) : job.ProbesReady(c, stalled)) return true;
        if (stalled) break;
    }
    return false;
}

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
    xcb_connection_t *c = Connection();
    for (Job &job : w.jobs) {
        if (!c) break;
        job.ForgetRead(c);
        for (Probe &p : job.probes) p.state.Forget(c), p.tree.Forget(c);
    }
    w.jobs.clear();
    std::free(w.held);
    w.held = nullptr;
    w.before.clear();
    w.clientOfTop.clear();
    w.framed.clear();
    w.markedEarly.clear();
    // Live windows can no longer be followed; keep what is known of them.
    for (auto &[client, k] : w.live) Remember(w, client, k);
    w.live.clear();
}

void ForgetServer() {
    StopWatching();
    Watch &w = TheWatch();
    w.gone.clear();
    w.goneOrder.clear();
}

}  // namespace win16::x11::detail
