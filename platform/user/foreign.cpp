// Other programs' windows: enumerating them, their titles and instances, and
// the notices of their coming and going that top-level windows receive.
// Also the end of programs that WinExec started.
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "internal.h"
#include "win16/desktop.h"
#include "win16/kernel.h"

namespace win16::user {
namespace {

// A process that has no WinExec handle is named by its pid with the top bit
// set: WinExec handles are small, so the two never meet.
constexpr UINT_PTR kForeignProcessBit = 0x80000000u;

bool watching = false;     // StartForeignWatch has run
QObject *checkAnchor = nullptr;  // what queued looks for notices run on
// The desktop's descriptors polled now, by descriptor.
std::map<int, QSocketNotifier *> windowWatches;
bool checkQueued = false;  // a look for notices is already on its way
QSocketNotifier *childNotifier = nullptr;
std::function<void(HINSTANCE)> processEndHook;
std::set<HINSTANCE> shownInstances;  // started programs whose first window was seen
// What each announced window answered when it appeared: its process may be
// gone (and reaped) by the time the window's end is reported.
struct Announced {
    UINT_PTR instance;  // as GetWindowWord(GWW_HINSTANCE) answers it
    pid_t owner;        // its process where the desktop told, else 0
};
std::map<uint32_t, Announced> announcedWindows;
// The window whose destroyed notice is being delivered: its title is the one
// remembered, read without a round trip to the server for each such notice.
uint32_t windowBeingDestroyed = 0;

// How long the end of a started process waits before it is reported, so that
// the notice of its window closing, which usually arrives at the same moment,
// is handled first.
constexpr int kProcessEndDelayMs = 500;
// A window whose process has ended closes as soon as its display server
// notices; the end of the process waits for that notice at most this long.
constexpr auto kWindowsCloseWait = std::chrono::seconds(2);
constexpr int kWindowLookMs = 50;

// The started program a new window belongs to, null for the user's windows.
HINSTANCE StartedOwnerOf(uint32_t id) {
    if (pid_t pid = desktop::WindowOwner(id); pid > 0) return InstanceOfProcess(pid);
    // A program here whose process the desktop does not name: its class
    // may still name it.
    return desktop::IsLocalWindow(id) ? TaskOfWindowClass(desktop::WindowClass(id), shownInstances) : nullptr;
}

// The first window of a program that WinExec started gets the show code
// WinExec was given. Answers the program's instance, null for a user's window.
HINSTANCE ApplyStartShowCode(uint32_t id) {
    HINSTANCE inst = StartedOwnerOf(id);
    ExecRecord record{};
    if (!inst || shownInstances.count(inst) || !FindExecRecord(inst, &record)) return inst;
    shownInstances.insert(inst);
    desktop::ApplyShowCode(id, record.show);
    return inst;
}

void CheckSoon();
void DeliverNotices();

// Polls the descriptors the desktop reads now: a backend that lost its
// server has none (a notifier left on a dead one would wake at once, again
// and again), one that found a new server has another.
void FollowDescriptors() {
    std::vector<int> now = desktop::Descriptors();
    for (auto it = windowWatches.begin(); it != windowWatches.end();) {
        if (std::find(now.begin(), now.end(), it->first) != now.end()) {
            ++it;
            continue;
        }
        // It may be the one whose activation runs now.
        it->second->setEnabled(false);
        it->second->deleteLater();
        it = windowWatches.erase(it);
    }
    for (int fd : now) {
        if (windowWatches.count(fd)) continue;
        auto *notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
        QObject::connect(notifier, &QSocketNotifier::activated, [] { DeliverNotices(); });
        windowWatches[fd] = notifier;
    }
}

void DeliverNotices() {
    std::vector<desktop::Notice> notices = desktop::TakeNotices();
    FollowDescriptors();
    for (const desktop::Notice &n : notices) {
        HWND w = WindowFromXid(n.id);
        if (n.created) {
            HINSTANCE inst = ApplyStartShowCode(n.id);
            UINT_PTR instance = inst ? reinterpret_cast<UINT_PTR>(inst) : GetWindowWord(w, GWW_HINSTANCE);
            announcedWindows[n.id] = {instance, desktop::WindowOwner(n.id)};
        }
        const uint32_t outer = windowBeingDestroyed;  // a handler's modal loop may deliver more
        windowBeingDestroyed = n.created ? 0 : n.id;
        SendToTopLevel(n.created ? WM_OTHERWINDOWCREATED : WM_OTHERWINDOWDESTROYED,
                       reinterpret_cast<WPARAM>(w), 0);
        windowBeingDestroyed = outer;
        if (!n.created) announcedWindows.erase(n.id);
    }
    // What was read along with other answers, and new compositor windows,
    // which wait a moment to be told from Xwayland ones.
    if (int ms = desktop::NoticesDueInMs(); ms == 0) CheckSoon();
    else if (ms > 0) QTimer::singleShot(ms, [] { CheckSoon(); });
}

void CheckSoon() {
    if (!checkAnchor || checkQueued) return;
    checkQueued = true;
    QMetaObject::invokeMethod(
        checkAnchor,
        [] {
            checkQueued = false;
            DeliverNotices();
        },
        Qt::QueuedConnection);
}

// Descriptors watched for the caller, by descriptor.
std::map<int, QSocketNotifier *> descriptorWatches;

// A session whose desktop lends no list of its windows (a Wayland session
// on GNOME without the kit's extension, or weston): a task's window may
// never be seen to close, so a task ends when nothing of it runs any more.
// Programs started there lead their own process group, which their
// descendants stay in.
bool WithoutWindowList() {
    StartForeignWatch();
    return !desktop::SeesEveryWindow();
}

bool TreeRuns(HINSTANCE inst) {
    ExecRecord record{};
    if (!FindExecRecord(inst, &record) || record.pid <= 1) return false;
    return kill(-record.pid, 0) == 0 || errno == EPERM;
}

constexpr int kTreeLookMs = 250;  // how often a task's remaining tree is looked at

// Whether a window of the started program is still open although the
// process that made it has ended.
bool WindowOfEndedProcessOpen(HINSTANCE inst) {
    for (const auto &[id, seen] : announcedWindows)
        if (seen.instance == reinterpret_cast<UINT_PTR>(inst) && seen.owner > 0 && kill(seen.owner, 0) != 0 &&
            errno == ESRCH)
            return true;
    return false;
}

// Reports the end of a started program once the windows its ended
// processes leave behind have been seen closing: the notices then come in
// the order of a program that closes its window and ends, and a task's
// window is never taken for the user's after its task is done.
void ReportEnd(HINSTANCE inst, std::chrono::steady_clock::time_point giveUp) {
    DeliverNotices();
    if (WindowOfEndedProcessOpen(inst) && std::chrono::steady_clock::now() < giveUp) {
        QTimer::singleShot(kWindowLookMs, [inst, giveUp] { ReportEnd(inst, giveUp); });
        return;
    }
    shownInstances.erase(inst);
    if (processEndHook) processEndHook(inst);
}

void ReportEnd(HINSTANCE inst) { ReportEnd(inst, std::chrono::steady_clock::now() + kWindowsCloseWait); }

// Reports the end once the task's whole tree has ended.
void ReportWhenTreeEnds(HINSTANCE inst) {
    // Descendants handed to this process on their parent's end are reaped here.
    for (HINSTANCE other : ReapEndedInstances()) ReportWhenTreeEnds(other);
    if (TreeRuns(inst)) {
        QTimer::singleShot(kTreeLookMs, [inst] { ReportWhenTreeEnds(inst); });
        return;
    }
    ReportEnd(inst);
}

void ReapChildren() {
    for (HINSTANCE inst : ReapEndedInstances()) {
        if (WithoutWindowList()) {
            ReportWhenTreeEnds(inst);
            continue;
        }
        shownInstances.erase(inst);
        QTimer::singleShot(kProcessEndDelayMs, [inst] { ReportEnd(inst); });
    }
}

}  // namespace

void StartForeignWatch() {
    if (watching) return;
    watching = true;
    checkAnchor = new QObject;
    desktop::SetOwnAppId(QGuiApplication::desktopFileName().toStdString());
    desktop::StartWatching();
    FollowDescriptors();
    // Events may already wait in a connection's buffer.
    CheckSoon();
}

void DesktopAsked() { CheckSoon(); }

void StartChildWatch() {
    if (childNotifier) return;
    int fd = ChildExitDescriptor();
    if (fd < 0) return;
    childNotifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    QObject::connect(childNotifier, &QSocketNotifier::activated, [] { ReapChildren(); });
}

}  // namespace win16::user

using namespace win16::user;

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
    if (!proc) return FALSE;
    std::vector<HWND> all = TopLevelWindows();
    for (uint32_t id : win16::desktop::Windows()) all.push_back(win16::WindowFromXid(id));
    DesktopAsked();
    for (HWND w : all)
        if (!proc(w, lParam)) return FALSE;
    return TRUE;
}

namespace {

std::string WindowTextOf(HWND w) {
    if (Window *win = FindWindow(w)) return win->caption;
    if (!win16::IsForeignWindow(w)) return {};
    const uint32_t id = win16::XidFromWindow(w);
    if (id == windowBeingDestroyed) return win16::desktop::KnownTitle(id);
    std::string text = win16::desktop::WindowTitle(id);
    DesktopAsked();
    return text;
}

}  // namespace

int GetWindowTextLength(HWND w) { return int(WindowTextOf(w).size()); }

int GetWindowText(HWND w, LPSTR buffer, int size) {
    if (!buffer || size <= 0) return 0;
    std::string text = WindowTextOf(w);
    size_t n = std::min(text.size(), size_t(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return int(n);
}

UINT_PTR GetWindowWord(HWND w, int index) {
    if (index != GWW_HINSTANCE) return 0;
    if (Window *win = FindWindow(w)) return reinterpret_cast<UINT_PTR>(win->instance);
    if (!win16::IsForeignWindow(w)) return 0;
    auto known = announcedWindows.find(win16::XidFromWindow(w));
    if (known != announcedWindows.end()) return known->second.instance;
    pid_t pid = win16::desktop::WindowOwner(win16::XidFromWindow(w));
    DesktopAsked();
    if (pid <= 0) return 0;
    if (pid == getpid()) return reinterpret_cast<UINT_PTR>(win16::OwnInstance());
    if (HINSTANCE inst = win16::InstanceOfProcess(pid)) return reinterpret_cast<UINT_PTR>(inst);
    return kForeignProcessBit | UINT_PTR(pid);
}

namespace win16 {
void SetProcessEndHook(std::function<void(HINSTANCE)> hook) { processEndHook = std::move(hook); }

void ReportEndedProcesses() {
    std::vector<HINSTANCE> ended = ReapEndedInstances();
    if (ended.empty()) return;
    DeliverNotices();
    for (HINSTANCE inst : ended) {
        if (WithoutWindowList()) {
            ReportWhenTreeEnds(inst);
            continue;
        }
        ReportEnd(inst);
    }
}

void WatchDescriptor(int fd, std::function<void()> onReadable) {
    UnwatchDescriptor(fd);
    auto *notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, [call = std::move(onReadable)] { call(); });
    descriptorWatches[fd] = notifier;
}

void UnwatchDescriptor(int fd) {
    auto it = descriptorWatches.find(fd);
    if (it == descriptorWatches.end()) return;
    // The watch may be ending from inside its own call.
    it->second->setEnabled(false);
    it->second->deleteLater();
    descriptorWatches.erase(it);
}
}  // namespace win16
