// The GNOME Shell window list, read from the kit's Shell extension over
// sd-bus on a connection of our own. What the extension sends is kept as
// records by our own ids; the caller takes the news from TakeChanges.
#include "windowlist.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <set>

namespace win16::desktop::gnome {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kListName[] = "org.tikora.WindowList";
constexpr char kListPath[] = "/org/tikora/WindowList";
constexpr char kShellName[] = "org.gnome.Shell";
constexpr char kRecord[] = "(tssububbbb)";

// How long a new native window may go without its title or app id before
// it is announced all the same (they follow within 150 ms where seen).
constexpr auto kDescribeWait = std::chrono::milliseconds(300);
// A call the bus or the shell does not answer in this time has failed. The
// shell can be slow to answer while it starts (seen: most of a second).
constexpr uint64_t kCallTimeoutUs = 25'000'000;
// How long Start waits for the list's first reading before it answers; a
// later answer is taken when it comes.
constexpr uint64_t kStartWaitUs = 3'000'000;
// A reading that failed is asked for again after this.
constexpr auto kRetryWait = std::chrono::seconds(1);
// Closed windows remembered; older ones are forgotten.
constexpr size_t kClosedWindows = 256;

struct Entry {
    Window window;           // what is known so far
    bool announced = false;  // a created change was given
    bool before = false;     // open when the list was read: no news
    Clock::time_point due;   // announced then even if still undescribed
};

struct List {
    sd_bus *bus = nullptr;
    bool tried = false;          // Start has run
    std::string shellOwner;      // unique name owning org.gnome.Shell, empty: none
    std::string listOwner;       // unique name owning org.tikora.WindowList, empty: none
    bool listing = false;        // the trusted list has been read
    std::string heldFor;         // the shell whose windows are held while its list is away
    sd_bus_slot *reading = nullptr;  // GetWindows asked, not yet answered
    Clock::time_point retryAt;       // when a reading that failed is asked again
    uint32_t nextId = 1;
    std::map<uint32_t, Entry> open;          // by our id
    std::vector<uint32_t> order;             // open ids, oldest first
    std::map<uint64_t, uint32_t> byShellId;  // open windows: the shell's id to ours
    std::map<uint32_t, Window> closed;       // lately closed, by our id
    std::deque<uint32_t> closedOrder;        // oldest first
    std::vector<Change> changes;             // not yet taken
};

List &TheList() {
    static List *list = new List;  // never destroyed, as the other window lists
    return *list;
}

bool Trusted(const List &l) { return !l.listOwner.empty() && l.listOwner == l.shellOwner; }

bool Described(const Window &w) { return !w.title.empty() && !w.appId.empty(); }

// Reads one window record; > 0 read, 0 at the end of an array, < 0 error.
int ReadRecord(sd_bus_message *m, Window *w) {
    uint64_t id = 0;
    const char *title = nullptr, *appId = nullptr;
    uint32_t pid = 0, type = 0;
    int x11 = 0, skip = 0, minimized = 0, maximized = 0, focused = 0;
    int r = sd_bus_message_read(m, kRecord, &id, &title, &appId, &pid, &x11, &type, &skip, &minimized, &maximized,
                                &focused);
    if (r <= 0) return r;
    w->shellId = id;
    w->title = title ? title : "";
    w->appId = appId ? appId : "";
    w->pid = pid_t(pid);
    w->x11 = x11;
    w->type = type;
    w->skipTaskbar = skip;
    w->minimized = minimized;
    w->maximized = maximized;
    w->focused = focused;
    return r;
}

void Announce(List &l, Entry &e) {
    e.announced = true;
    l.changes.push_back({true, e.window});
}

// A window the shell told of, new or known: the record is brought up to
// date, and a native window that now has its description is announced.
void Told(List &l, const Window &told, bool before) {
    auto known = l.byShellId.find(told.shellId);
    if (known == l.byShellId.end()) {
        uint32_t id = kIdBits | (l.nextId++ & ~kIdBits);
        Entry &e = l.open[id];
        e.window = told;
        e.window.id = id;
        e.before = before;
        e.due = Clock::now() + kDescribeWait;
        l.order.push_back(id);
        l.byShellId[told.shellId] = id;
        if (!before && !told.x11 && Described(told)) Announce(l, e);
        return;
    }
    Entry &e = l.open.at(known->second);
    uint32_t id = e.window.id;
    e.window = told;
    e.window.id = id;
    if (!e.announced && !e.before && !told.x11 && Described(told)) Announce(l, e);
}

// Moves an open window to the closed ones; `news` gives the closed change
// of an announced window.
void Remove(List &l, uint32_t id, bool news) {
    auto it = l.open.find(id);
    if (it == l.open.end()) return;
    if (news && it->second.announced) l.changes.push_back({false, it->second.window});
    l.byShellId.erase(it->second.window.shellId);
    l.closed[id] = it->second.window;
    l.closedOrder.push_back(id);
    while (l.closedOrder.size() > kClosedWindows) {
        l.closed.erase(l.closedOrder.front());
        l.closedOrder.pop_front();
    }
    l.open.erase(it);
    l.order.erase(std::remove(l.order.begin(), l.order.end(), id), l.order.end());
}

// The list is away, or no longer believed, while the same shell runs (the
// extension turned off for a while): its windows are held, not asked
// anything, until the list comes back and tells which are still open.
void Suspend(List &l) {
    l.reading = sd_bus_slot_unref(l.reading);
    l.retryAt = {};
    if (l.listing) l.heldFor = l.shellOwner;
    l.listing = false;
}

// The shell went: nothing it listed is known to be open any more, nor
// known to have closed.
void Forget(List &l) {
    Suspend(l);
    l.heldFor.clear();
    std::vector<uint32_t> ids = l.order;
    for (uint32_t id : ids) Remove(l, id, false);
}

int OnWindows(sd_bus_message *m, void *, sd_bus_error *) {
    List &l = TheList();
    l.reading = sd_bus_slot_unref(l.reading);
    if (sd_bus_message_is_method_error(m, nullptr) || sd_bus_message_enter_container(m, 'a', kRecord) < 0) {
        l.retryAt = Clock::now() + kRetryWait;
        return 0;
    }
    // A list that comes back tells news: windows opened while it was away
    // are announced, and held ones it no longer holds closed meanwhile.
    bool back = !l.heldFor.empty() && l.heldFor == l.shellOwner;
    std::set<uint64_t> listed;
    Window w;
    while (ReadRecord(m, &w) > 0) {
        listed.insert(w.shellId);
        Told(l, w, !back);
    }
    if (back) {
        std::vector<uint32_t> ids = l.order;
        for (uint32_t id : ids)
            if (!listed.count(l.open.at(id).window.shellId)) Remove(l, id, true);
    }
    l.heldFor.clear();
    l.listing = true;
    return 0;
}

// Reads the list when it has become trustworthy, forgets it when it no
// longer is.
void Reconsider(List &l) {
    if (!Trusted(l)) {
        Suspend(l);
        return;
    }
    if (l.listing || l.reading || Clock::now() < l.retryAt) return;
    sd_bus_call_method_async(l.bus, &l.reading, l.listOwner.c_str(), kListPath, kListName, "GetWindows", OnWindows,
                             nullptr, "");
}

int OnOwnerChanged(sd_bus_message *m, void *, sd_bus_error *) {
    const char *name = nullptr, *before = nullptr, *after = nullptr;
    if (sd_bus_message_read(m, "sss", &name, &before, &after) < 0) return 0;
    List &l = TheList();
    std::string owner = after ? after : "";
    std::string *known = std::string(name) == kShellName ? &l.shellOwner
                         : std::string(name) == kListName ? &l.listOwner
                                                          : nullptr;
    if (!known || *known == owner) return 0;
    // A new owner's list is read anew, even where the trust holds; windows
    // of a shell that went are forgotten.
    Suspend(l);
    *known = owner;
    if (!l.heldFor.empty() && l.heldFor != l.shellOwner) Forget(l);
    Reconsider(l);
    return 0;
}

int OnListSignal(sd_bus_message *m, void *, sd_bus_error *) {
    List &l = TheList();
    const char *sender = sd_bus_message_get_sender(m);
    if (!Trusted(l) || !sender || l.listOwner != sender) return 0;
    Window w;
    if (sd_bus_message_is_signal(m, kListName, "WindowOpened") ||
        sd_bus_message_is_signal(m, kListName, "WindowChanged")) {
        if (ReadRecord(m, &w) > 0) Told(l, w, false);
    } else if (sd_bus_message_is_signal(m, kListName, "WindowClosed")) {
        uint64_t shellId = 0;
        if (sd_bus_message_read(m, "t", &shellId) <= 0) return 0;
        auto it = l.byShellId.find(shellId);
        if (it != l.byShellId.end()) Remove(l, it->second, true);
    }
    return 0;
}

std::string OwnerOf(sd_bus *bus, const char *name) {
    sd_bus_message *reply = nullptr;
    const char *owner = nullptr;
    std::string out;
    if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetNameOwner", nullptr, &reply, "s", name) >= 0 &&
        sd_bus_message_read(reply, "s", &owner) > 0 && owner)
        out = owner;
    sd_bus_message_unref(reply);
    return out;
}

std::string OwnerMatch(const char *name) {
    return std::string("type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
                       "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='") +
           name + "'";
}

// Runs what the bus sent, and asks again for a reading that failed; the
// connection's end ends the list.
void Pump() {
    List &l = TheList();
    if (!l.bus) return;
    int r;
    while ((r = sd_bus_process(l.bus, nullptr)) > 0) {
    }
    if (r < 0) {
        Forget(l);
        l.shellOwner.clear();
        l.listOwner.clear();
        l.bus = sd_bus_flush_close_unref(l.bus);
        return;
    }
    Reconsider(l);
}

// Native windows whose wait for a description has ended.
void AnnounceDue(List &l) {
    if (!l.listing) return;
    Clock::time_point now = Clock::now();
    for (uint32_t id : l.order) {
        Entry &e = l.open.at(id);
        if (!e.announced && !e.before && !e.window.x11 && e.due <= now) Announce(l, e);
    }
}

Entry *OpenEntry(uint32_t id) {
    Pump();
    List &l = TheList();
    auto it = l.open.find(id);
    return it == l.open.end() || !Trusted(l) ? nullptr : &it->second;
}

bool Ask(const Entry &e, const char *method) {
    List &l = TheList();
    if (sd_bus_call_method_async(l.bus, nullptr, l.listOwner.c_str(), kListPath, kListName, method, nullptr, nullptr,
                                 "t", e.window.shellId) < 0)
        return false;
    return sd_bus_flush(l.bus) >= 0;
}

}  // namespace

int Start() {
    List &l = TheList();
    if (l.tried) return l.bus ? sd_bus_get_fd(l.bus) : -1;
    l.tried = true;
    if (sd_bus_open_user(&l.bus) < 0) {
        l.bus = nullptr;
        return -1;
    }
    sd_bus_set_method_call_timeout(l.bus, kCallTimeoutUs);
    // Follow the owners before asking for them, so no change falls between.
    bool watching = sd_bus_add_match(l.bus, nullptr, OwnerMatch(kShellName).c_str(), OnOwnerChanged, nullptr) >= 0 &&
                    sd_bus_add_match(l.bus, nullptr, OwnerMatch(kListName).c_str(), OnOwnerChanged, nullptr) >= 0 &&
                    sd_bus_match_signal(l.bus, nullptr, nullptr, kListPath, kListName, nullptr, OnListSignal,
                                        nullptr) >= 0;
    if (watching) l.shellOwner = OwnerOf(l.bus, kShellName);
    if (!watching || l.shellOwner.empty()) {
        // No GNOME Shell here: nothing will ever list.
        l.bus = sd_bus_flush_close_unref(l.bus);
        l.shellOwner.clear();
        return -1;
    }
    l.listOwner = OwnerOf(l.bus, kListName);
    // The windows open now are read before Start answers where the shell
    // answers soon (they are no news either way).
    Reconsider(l);
    auto end = Clock::now() + std::chrono::microseconds(kStartWaitUs);
    while (l.reading && l.bus && Clock::now() < end) {
        sd_bus_wait(l.bus, kStartWaitUs);
        Pump();
    }
    return l.bus ? sd_bus_get_fd(l.bus) : -1;
}

bool Listing() {
    Pump();
    const List &l = TheList();
    return l.listing && Trusted(l);
}

std::vector<Change> TakeChanges() {
    Pump();
    List &l = TheList();
    AnnounceDue(l);
    std::vector<Change> out;
    out.swap(l.changes);
    return out;
}

int ChangesDueInMs() {
    const List &l = TheList();
    Clock::time_point first = Clock::time_point::max();
    if (Trusted(l) && !l.listing && !l.reading && l.retryAt != Clock::time_point{}) first = l.retryAt;
    for (uint32_t id : l.listing ? l.order : std::vector<uint32_t>{}) {
        const Entry &e = l.open.at(id);
        if (!e.announced && !e.before && !e.window.x11) first = std::min(first, e.due);
    }
    if (first == Clock::time_point::max()) return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(first - Clock::now());
    return int(std::max<int64_t>(0, left.count()) + 1);
}

std::vector<Window> OpenWindows() {
    Pump();
    const List &l = TheList();
    std::vector<Window> out;
    for (uint32_t id : l.order)
        if (l.open.at(id).announced) out.push_back(l.open.at(id).window);
    return out;
}

std::vector<Window> X11Windows() {
    Pump();
    const List &l = TheList();
    std::vector<Window> out;
    for (uint32_t id : l.order)
        if (l.open.at(id).window.x11) out.push_back(l.open.at(id).window);
    return out;
}

bool Find(uint32_t id, Window *out) {
    Pump();
    const List &l = TheList();
    if (auto it = l.open.find(id); it != l.open.end()) {
        *out = it->second.window;
        return true;
    }
    auto it = l.closed.find(id);
    if (it == l.closed.end()) return false;
    *out = it->second;
    return true;
}

bool OnTaskbar(const Window &window) {
    // The shell's window types: 0 normal, 3 dialog, 4 modal dialog, 5
    // toolbar, 6 menu (a torn-off one), 7 utility; desktops, docks, splash
    // screens, notifications and popups are no application's windows.
    constexpr uint32_t kShown[] = {0, 3, 4, 5, 6, 7};
    return !window.skipTaskbar && std::find(std::begin(kShown), std::end(kShown), window.type) != std::end(kShown);
}

bool Close(uint32_t id) {
    Entry *e = OpenEntry(id);
    return e && Ask(*e, "Close");
}

bool ApplyShowCode(uint32_t id, UINT show) {
    Entry *e = OpenEntry(id);
    if (!e) return false;
    switch (show) {
    case SW_SHOWMINNOACTIVE:
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
        return Ask(*e, "Minimize");
    case SW_SHOWMAXIMIZED:
        return Ask(*e, "Maximize") && Ask(*e, "Activate");
    case SW_RESTORE:
        return Ask(*e, "Restore") && Ask(*e, "Activate");
    case SW_SHOWNORMAL:
    case SW_SHOW:
        // Activating brings a minimized window back too.
        return Ask(*e, "Activate");
    default:
        // Showing without activation is what a new window gets anyway.
        return true;
    }
}

void Stop() {
    List &l = TheList();
    Forget(l);
    l.bus = sd_bus_flush_close_unref(l.bus);
    l.shellOwner.clear();
    l.listOwner.clear();
    l.changes.clear();
    l.tried = false;
}

}  // namespace win16::desktop::gnome
