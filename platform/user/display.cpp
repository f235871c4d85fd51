// The display this program's own windows are on, and its end. When the X
// server or the Wayland compositor goes away, Qt ends the program at once
// (exit on X11, _exit on Wayland, in whichever thread reads the display),
// right after it warns about it. That warning is the program's last chance:
// its windows are closed then, from the main thread, as on a termination
// signal, and the application can ask which display was lost.
#include <QGuiApplication>
#include <QThread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "internal.h"
#include "win16/user.h"

namespace win16::user {
namespace {

// How long a thread that found the display gone waits for the main thread
// to close the windows, before it lets Qt end the program all the same.
constexpr auto kEndWait = std::chrono::seconds(3);

enum class Ending { No, Running, Done };

struct OwnDisplay {
    std::string name;      // as the environment names it: "wayland-1", ":1"
    bool wayland = false;  // Qt draws through a Wayland compositor (else an X server)
    int sentinel = -1;     // Wayland: a silent connection of ours, which ends with the compositor
    std::string lost;      // the name, once the windows are closed for its loss
    QtMessageHandler previous = nullptr;  // who printed Qt's messages before
    std::mutex mutex;      // guards ending, between the warning's thread and the main thread
    std::condition_variable changed;
    Ending ending = Ending::No;
};

// Never destroyed: Qt may warn while the program's statics are torn down.
OwnDisplay &TheDisplay() {
    static OwnDisplay *display = new OwnDisplay;
    return *display;
}

// A client connection to the compositor that never speaks: a compositor
// sends nothing to it, so the only thing ever to read is its end.
int ConnectToCompositor(const std::string &name) {
    std::string path = name;
    if (path[0] != '/') {
        const char *runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || !*runtime) return -1;
        path = std::string(runtime) + "/" + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) return fd;
    close(fd);
    return -1;
}

bool Gone(const OwnDisplay &d) {
    if (d.wayland) {
        if (d.sentinel < 0) return false;
        pollfd p{d.sentinel, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) return false;
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return true;
        char c;
        return recv(d.sentinel, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
    }
    // Qt's own connection, read in the main thread, where Qt warns on X11.
    if (QThread::currentThread() != qApp->thread()) return false;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 && xcb_connection_has_error(x11->connection());
}

// In the main thread: the windows end as on a termination signal. With the
// display gone they are not hidden (see DestroyWindow), so nothing here
// asks Qt to draw on it.
void CloseWindows() {
    OwnDisplay &d = TheDisplay();
    {
        std::lock_guard lock(d.mutex);
        if (d.ending != Ending::No) return;
        d.ending = Ending::Running;
    }
    d.lost = d.name;
    MarkClosingForSystem();
    for (HWND w : UnownedWindows()) SendMessage(w, WM_CLOSE, 0, 0);
    {
        std::lock_guard lock(d.mutex);
        d.ending = Ending::Done;
    }
    d.changed.notify_all();
}

void EndForLostDisplay() {
    if (QThread::currentThread() == qApp->thread()) {
        CloseWindows();
        return;
    }
    OwnDisplay &d = TheDisplay();
    QMetaObject::invokeMethod(qApp, CloseWindows, Qt::QueuedConnection);
    std::unique_lock lock(d.mutex);
    d.changed.wait_for(lock, kEndWait, [&d] { return d.ending == Ending::Done; });
}

void OnMessage(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    OwnDisplay &d = TheDisplay();
    if (d.previous) d.previous(type, context, text);
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    if (Gone(d)) EndForLostDisplay();
}

}  // namespace

void WatchOwnDisplay() {
    OwnDisplay &d = TheDisplay();
    const QString platform = QGuiApplication::platformName();
    const char *name = std::getenv(platform == QLatin1String("wayland") ? "WAYLAND_DISPLAY" : "DISPLAY");
    if ((platform != QLatin1String("wayland") && platform != QLatin1String("xcb")) || !name || !*name) return;
    d.name = name;
    d.wayland = platform == QLatin1String("wayland");
    if (d.wayland) d.sentinel = ConnectToCompositor(d.name);
    d.previous = qInstallMessageHandler(OnMessage);
}

bool DisplayLost() { return !TheDisplay().lost.empty(); }

}  // namespace win16::user

std::string win16::LostDisplay() { return user::TheDisplay().lost; }
