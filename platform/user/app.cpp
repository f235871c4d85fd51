// Bringing the toolkit up, and what the application as a whole hears: being
// activated, the session ending, and termination signals (the display's
// end: display.cpp).
#include <QApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "internal.h"
#include "win16/x11.h"
#include "win16/testing.h"

namespace win16::user {
namespace {

int argcKept = 0;             // QApplication keeps a reference to argc
int signalPipe[2] = {-1, -1};  // the signal handler's write end, our read end
bool activeApp = false;
bool closingForSystem = false;  // a signal or the session's end asked us to close

// A Wayland display is named and its socket is there (a name left over in
// the environment from another session does not count).
bool WaylandDisplayNamed() {
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    if (!wayland || !*wayland) return false;
    std::string path = wayland;
    if (path[0] != '/') {
        const char *runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || !*runtime) return false;
        path = std::string(runtime) + "/" + path;
    }
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// On a Wayland session the program is a native client (X11 programs are
// still watched through Xwayland where DISPLAY reaches it); Qt itself would
// take X11 unless the session says "wayland" in XDG_SESSION_TYPE. Without
// Qt's Wayland platform it falls back to X11.
void PreferWayland() {
    const char *qpa = std::getenv("QT_QPA_PLATFORM");
    if ((qpa && *qpa) || !WaylandDisplayNamed()) return;
    setenv("QT_QPA_PLATFORM", "wayland;xcb", 1);
}

bool NeedsX() {
    const char *qpa = std::getenv("QT_QPA_PLATFORM");
    if (qpa && *qpa) return std::strncmp(qpa, "xcb", 3) == 0;
    return !WaylandDisplayNamed();
}

void OnSignal(int sig) {
    unsigned char b = static_cast<unsigned char>(sig);
    ssize_t ignored = write(signalPipe[1], &b, 1);
    (void)ignored;
}

// An orderly end, as the system menu's Close does it.
void CloseAll() {
    std::vector<HWND> windows = UnownedWindows();
    if (windows.empty()) {
        PostQuitMessage(0);
        return;
    }
    for (HWND w : windows) PostMessage(w, WM_CLOSE, 0, 0);
}

void OnStateChanged(Qt::ApplicationState state) {
    bool active = state == Qt::ApplicationActive;
    if (active == activeApp) return;
    activeApp = active;
    SendToTopLevel(WM_ACTIVATEAPP, active ? TRUE : FALSE, 0);
}

void OnCommitData(QSessionManager &manager) {
    for (HWND w : TopLevelWindows()) {
        if (FindWindow(w) && !SendMessage(w, WM_QUERYENDSESSION, 0, 0)) {
            if (manager.allowsInteraction()) manager.cancel();
            for (HWND told : TopLevelWindows()) SendMessage(told, WM_ENDSESSION, FALSE, 0);
            return;
        }
    }
    closingForSystem = true;
    SendToTopLevel(WM_ENDSESSION, TRUE, 0);
    CloseAll();
}

}  // namespace

void MarkClosingForSystem() { closingForSystem = true; }

void OnFirstTopLevelWindow() {
    StartForeignWatch();
    StartWinIniWatch();
}

}  // namespace win16::user

using namespace win16::user;

namespace win16 {

void InitApplication(int argc, char **argv) {
    if (QApplication::instance()) return;
    PreferWayland();
    if (NeedsX() && !x11::Available()) {
        const char *display = std::getenv("DISPLAY");
        std::fprintf(stderr,
                     "Tikora needs an X display and none is reachable (DISPLAY=%s); run it under Xvfb, "
                     "e.g. Xvfb :5 & DISPLAY=:5 Tikora\n",
                     display ? display : "");
        std::exit(1);
    }
    argcKept = argc;
    auto *app = new QApplication(argcKept, argv);
    // The name a compositor knows this program's windows by (their app_id):
    // that of its desktop entry, which is the program's file name.
    if (QGuiApplication::desktopFileName().isEmpty() && argc > 0 && argv[0]) {
        std::string name = argv[0];
        QGuiApplication::setDesktopFileName(QString::fromLocal8Bit(name.substr(name.rfind('/') + 1).c_str()));
    }
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(app, &QGuiApplication::applicationStateChanged, OnStateChanged);
    QObject::connect(app, &QGuiApplication::commitDataRequest, OnCommitData);
    WatchOwnDisplay();
    StartChildWatch();
}

bool ClosingForSystem() { return closingForSystem; }

namespace test {
void SetClosingForSystem(bool closing) { closingForSystem = closing; }
}  // namespace test

void InstallTerminationHandlers() {
    if (signalPipe[0] >= 0 || !QApplication::instance()) return;
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("termination signals cannot be caught");
        return;
    }
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        unsigned char b;
        bool any = false;
        while (read(signalPipe[0], &b, 1) == 1) any = true;
        if (!any) return;
        closingForSystem = true;
        CloseAll();
    });
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

}  // namespace win16
