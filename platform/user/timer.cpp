// Timers: one Qt timer per (window, id). Its timeout only marks the timer
// ready; WM_TIMER is made when the queue is read and nothing else waits, so
// a slow handler never finds a pile of WM_TIMERs behind it.
#include <QTimer>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>

#include "internal.h"
#include "win16/testing.h"

namespace win16::user {
namespace {

// A running timer.
struct Timer {
    HWND window;                  // its window, or null for a thread timer
    UINT id;                      // its id
    std::unique_ptr<QTimer> qt;   // the clock
    bool ready = false;           // a WM_TIMER is due
    uint64_t order = 0;           // when it became ready, to serve the oldest first
};

using Key = std::pair<UINT_PTR, UINT>;
std::map<Key, Timer> timers;
size_t limit = std::numeric_limits<size_t>::max();
uint64_t readyCounter = 0;
UINT nextThreadTimerId = 0x7000;

Key KeyOf(HWND w, UINT id) { return {reinterpret_cast<UINT_PTR>(w), id}; }

}  // namespace

bool TakeTimer(HWND filter, bool remove, MSG *out) {
    Timer *best = nullptr;
    for (auto &[key, t] : timers) {
        if (!t.ready || (filter && t.window != filter)) continue;
        if (!best || t.order < best->order) best = &t;
    }
    if (!best) return false;
    *out = MSG{};
    out->hwnd = best->window;
    out->message = WM_TIMER;
    out->wParam = best->id;
    out->lParam = 0;
    if (remove) best->ready = false;
    return true;
}

bool AnyTimerReady() {
    for (auto &[key, t] : timers)
        if (t.ready) return true;
    return false;
}

void KillWindowTimers(HWND w) {
    std::erase_if(timers, [w](const auto &kv) { return kv.second.window == w; });
}

}  // namespace win16::user

using namespace win16::user;

UINT SetTimer(HWND w, UINT id, UINT elapse, FARPROC proc) {
    if (w && !FindWindow(w)) return 0;
    if (!w) id = nextThreadTimerId++;
    auto key = KeyOf(w, id);
    auto it = timers.find(key);
    if (it == timers.end()) {
        if (timers.size() >= limit) return 0;
        Timer t;
        t.window = w;
        t.id = id;
        t.qt = std::make_unique<QTimer>();
        t.qt->setTimerType(Qt::PreciseTimer);
        QObject::connect(t.qt.get(), &QTimer::timeout, [key] {
            auto found = timers.find(key);
            if (found == timers.end() || found->second.ready) return;
            found->second.ready = true;
            found->second.order = ++readyCounter;
            ArmPump();
        });
        it = timers.emplace(key, std::move(t)).first;
    }
    // Setting an existing timer starts its period again.
    it->second.ready = false;
    it->second.qt->start(int(std::clamp<UINT>(elapse, 1, std::numeric_limits<int>::max())));
    return id != 0 ? id : 1;
}

BOOL KillTimer(HWND w, UINT id) {
    return timers.erase(KeyOf(w, id)) ? TRUE : FALSE;
}

namespace win16 {
void SetTimerLimit(size_t n) { limit = n; }
int TimerInterval(HWND w, UINT id) {
    auto it = timers.find(KeyOf(w, id));
    return it == timers.end() ? -1 : it->second.qt->interval();
}
}  // namespace win16
