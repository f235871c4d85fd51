// The desktop under a real window manager (the one WITH_WM names, started by
// with-xvfb.sh), driven through the X server as a user's mouse, keyboard,
// file manager and panel would: the icon's menu and a disabled window, a
// greyed Close, dialogs as the manager sees them, a mnemonic followed at
// once by another key, a file dropped over XDND, the tray icon in a panel.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <fstream>
#include <string>

#include "fixture.h"
#include "win16/dialog.h"
#include "win16/testing.h"
#include "user/qt.h"
#include "xdisplay.h"

extern char **environ;

using namespace usertest;

namespace {

constexpr int kPatienceMs = 15000;  // how long the manager, the panel and the server may take

// Runs a program to its end (xdotool); true when it exited with 0.
bool RunProgram(std::vector<std::string> args) {
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

pid_t Start(std::vector<std::string> args) {
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : 0;
}

// A real click of the mouse's first button at a point of the screen.
bool ClickAt(QPoint at) {
    return RunProgram({"xdotool", "mousemove", std::to_string(at.x()), std::to_string(at.y()), "click", "1"});
}

// Counts the mouse presses and releases a widget receives, so a test knows its click arrived.
class Releases : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::MouseButtonRelease || e->type() == QEvent::MouseButtonPress) ++count;
        return false;
    }
};

// Clicks at a point until the widget watched by clicks has had a whole click
// (a busy server may lose the first one while windows settle).
bool ClickArrives(const std::function<QPoint()> &at, Releases &clicks) {
    int before = clicks.count;
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (!ClickAt(at())) return false;
        if (RunUntil([&] { return clicks.count >= before + 2; }, 3000)) return true;
    }
    return false;
}

class DesktopWmTest : public UserTest {
protected:
    void SetUp() override {
        UserTest::SetUp();
        if (const char *why = WhyNoWindowManager()) GTEST_SKIP() << why;
        ASSERT_TRUE(x_.ok());
    }
    void TearDown() override {
        if (panel_) {
            kill(panel_, SIGTERM);
            waitpid(panel_, nullptr, 0);
        }
        UserTest::TearDown();
    }
    // An iconic window whose desktop icon the manager has mapped.
    HWND Iconic() {
        HWND w = Make();
        ShowWindow(w, SW_SHOWMINNOACTIVE);
        QWidget *icon = win16::qt::IconWidgetOf(w);
        EXPECT_TRUE(icon);
        EXPECT_TRUE(RunUntil([&] { return icon && x_.Managed(icon->winId()).wmState == 1; }, kPatienceMs));
        return w;
    }
    // A point inside the icon, where the server has the icon now.
    QPoint IconSpot(HWND w) {
        QWidget *icon = win16::qt::IconWidgetOf(w);
        int x = 0, y = 0;
        if (x_.OnRoot(xcb_window_t(icon->winId()), 36, 18, &x, &y)) return QPoint(x, y);
        return icon->mapToGlobal(QPoint(36, 18));
    }
    // Runs a panel with a system tray (tint2) and waits until the tray is there.
    bool StartPanel() {
        std::string rc = windowsDir + "/tint2rc";
        std::ofstream(rc) << "panel_items = S\npanel_size = 100% 40\npanel_position = bottom center horizontal\n"
                             "systray_padding = 2 2 2\nsystray_icon_size = 32\n";
        panel_ = Start({"tint2", "-c", rc});
        return panel_ && RunUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, kPatienceMs);
    }
    // The tray icon's widget, once the panel has taken it in.
    static QWidget *TrayWidget() {
        for (QWidget *w : QApplication::allWidgets())
            if (QString(w->metaObject()->className()).contains("SystemTray") && w->isVisible() &&
                w->width() > 1)
                return w;
        return nullptr;
    }

    XDisplay x_;       // the test's own view of the display
    pid_t panel_ = 0;  // tint2, when a test runs it
};

TEST_F(DesktopWmTest, AClickOnTheIconOpensItsMenuOnlyWhileTheWindowIsEnabled) {
    HWND w = Iconic();
    Releases clicks;
    win16::qt::IconWidgetOf(w)->installEventFilter(&clicks);
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        // Disabling the window also closes the menu the first click opened.
        EnableWindow(w, enabled);
        ASSERT_FALSE(win16::test::SystemMenuShown(w));
        received.clear();
        ASSERT_TRUE(ClickArrives([&] { return IconSpot(w); }, clicks))
            << "the click never arrived at " << IconSpot(w).x() << "," << IconSpot(w).y();
        // A click waits out the double-click time before it opens the menu.
        RunUntil([&] { return win16::test::SystemMenuShown(w); }, QApplication::doubleClickInterval() + 2000);
        EXPECT_EQ(win16::test::SystemMenuShown(w), enabled);
        EXPECT_EQ(Of(WM_NCLBUTTONDOWN, w).empty(), !enabled) << "a disabled window hears of no click";
    }
}

TEST_F(DesktopWmTest, TheTrayIconSitsInAPanelsTrayAndOpensTheSameMenu) {
    if (!StartPanel()) GTEST_SKIP() << "tint2 brought up no system tray";
    HWND w = Iconic();
    QWidget *tray = nullptr;
    ASSERT_TRUE(RunUntil([&] { return (tray = TrayWidget()) != nullptr; }, kPatienceMs))
        << "the panel never took the tray icon in";
    Releases clicks;
    tray->installEventFilter(&clicks);
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        // Disabling the window also closes the menu the first click opened.
        EnableWindow(w, enabled);
        ASSERT_FALSE(win16::test::SystemMenuShown(w));
        ASSERT_TRUE(ClickArrives([&] { return tray->mapToGlobal(tray->rect().center()); }, clicks)) << "the click never arrived";
        RunUntil([&] { return win16::test::SystemMenuShown(w); }, 3000);
        EXPECT_EQ(win16::test::SystemMenuShown(w), enabled);
    }
}

TEST_F(DesktopWmTest, AFileDroppedOnTheIconOverXdndArrives) {
    struct Row {
        const char *name;
        bool accepts;  // DragAcceptFiles(TRUE) was called
    };
    std::string file = windowsDir + "/dropped notes.txt";
    std::ofstream(file) << "notes\n";
    for (Row row : {Row{"accepting", true}, Row{"not accepting", false}}) {
        SCOPED_TRACE(row.name);
        HWND w = Iconic();
        DragAcceptFiles(w, row.accepts);
        received.clear();
        QWidget *icon = win16::qt::IconWidgetOf(w);
        QPoint at = IconSpot(w);
        // The layer reaps the children it did not start through WinExec
        // too: a shell keeps the source's exit status for the test.
        std::string done = windowsDir + "/source-status";
        std::remove(done.c_str());
        std::string command = std::string("'") + XDND_SOURCE + "' " + std::to_string(icon->winId()) + " " +
                              std::to_string(at.x()) + " " + std::to_string(at.y()) + " '" + file + "'; echo $? >'" +
                              done + ".tmp'; mv '" + done + ".tmp' '" + done + "'";
        ASSERT_TRUE(Start({"sh", "-c", command}));
        std::string status;
        ASSERT_TRUE(RunUntil([&] { return std::getline(std::ifstream(done) >> std::ws, status) && !status.empty(); },
                             kPatienceMs))
            << "the drag source never ended";
        EXPECT_EQ(status == "0", row.accepts) << "the source's exit status " << status;
        if (row.accepts) {
            ASSERT_TRUE(RunUntil([&] { return !Of(WM_DROPFILES, w).empty(); }, kPatienceMs));
            auto drop = reinterpret_cast<HDROP>(Of(WM_DROPFILES, w).front().wParam);
            EXPECT_EQ(DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0), 1u);
            char path[1024] = {};
            DragQueryFile(drop, 0, path, sizeof path);
            EXPECT_EQ(std::string(path), file);
            DragFinish(drop);
        } else {
            EXPECT_TRUE(Of(WM_DROPFILES, w).empty());
        }
        DestroyWindow(w);
    }
}

// A dialog with a system menu: Cancel, an edit that the "Later" radio
// button enables.
const DLGITEM kItems[] = {
    {2, DI_DEFPUSHBUTTON, "&Cancel", 100, 30, 40, 14, WS_TABSTOP},
    {30, DI_EDIT, "", 4, 4, 60, 12, WS_BORDER | WS_TABSTOP | WS_DISABLED},
    {31, DI_AUTORADIOBUTTON, "&Later", 4, 20, 60, 10, WS_TABSTOP},
};
const DLGTEMPLATE kDialog = {"Managed", "Helv", 8, 20, 20, 160, 50,
                             WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, kItems, int(std::size(kItems))};

bool greyClose = false;                 // WM_INITDIALOG greys Close
std::vector<std::pair<UINT, WPARAM>> dialogSaw;  // WM_SYSCOMMAND and WM_COMMAND the procedure got

BOOL ManagedProc(HWND d, UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG:
        if (greyClose) EnableMenuItem(GetSystemMenu(d, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
        return TRUE;
    case WM_SYSCOMMAND:
        dialogSaw.emplace_back(msg, wParam & 0xFFF0);
        return FALSE;
    case WM_COMMAND:
        dialogSaw.emplace_back(msg, LOWORD(wParam));
        if (LOWORD(wParam) == 31) EnableWindow(GetDlgItem(d, 30), TRUE);
        if (LOWORD(wParam) == IDCANCEL) EndDialog(d, IDCANCEL);
        return TRUE;
    default:
        return FALSE;
    }
}

// The dialog's own loop, as a test waits inside it: keys go through the
// dialog keyboard.
bool PumpDialog(HWND d, const std::function<bool()> &done, int ms) {
    QElapsedTimer clock;
    clock.start();
    MSG m;
    while (!done() && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
            if (!IsDialogMessage(d, &m)) {
                TranslateMessage(&m);
                DispatchMessage(&m);
            }
    }
    return done();
}

size_t Count(UINT msg, WPARAM what) {
    return size_t(std::count(dialogSaw.begin(), dialogSaw.end(), std::make_pair(msg, what)));
}

class ManagedDialogTest : public DesktopWmTest {
protected:
    void SetUp() override {
        DesktopWmTest::SetUp();
        RegisterDialogTemplate("dlgManaged", &kDialog);
        dialogSaw.clear();
        greyClose = false;
    }
    // Runs the dialog owned by an iconic window; action acts once the
    // manager shows it, active.
    int Open(HWND owner, const std::function<void(HWND, xcb_window_t)> &action) {
        win16::test::OnDialogShown([&](HWND d) {
            QWidget *widget = win16::qt::WidgetOf(d);
            xcb_window_t xid = widget->winId();
            ASSERT_TRUE(PumpDialog(d, [&] { return x_.Managed(xid).wmState == 1 && widget->isActiveWindow(); },
                                   kPatienceMs))
                << "the manager never showed the dialog";
            action(d, xid);
            if (win16::test::DialogRunning(d)) EndDialog(d, -2);
        });
        return DialogBox(nullptr, "dlgManaged", owner, ManagedProc);
    }
};

TEST_F(ManagedDialogTest, TheManagerSeesADialogOfFixedSizeTransientForItsOwner) {
    HWND owner = Iconic();
    Open(owner, [&](HWND, xcb_window_t xid) {
        std::vector<uint32_t> type = x_.Longs(xid, x_.Atom("_NET_WM_WINDOW_TYPE"));
        ASSERT_FALSE(type.empty());
        EXPECT_EQ(type[0], x_.Atom("_NET_WM_WINDOW_TYPE_DIALOG"));
        std::vector<uint32_t> transient = x_.Longs(xid, XCB_ATOM_WM_TRANSIENT_FOR);
        ASSERT_EQ(transient.size(), 1u);
        EXPECT_EQ(transient[0], win16::qt::IconWidgetOf(owner)->winId()) << "transient for the owner's icon";
        // WM_NORMAL_HINTS: flags, x, y, w, h, min w, min h, max w, max h ...
        std::vector<uint32_t> hints = x_.Longs(xid, XCB_ATOM_WM_NORMAL_HINTS);
        ASSERT_GE(hints.size(), 9u);
        constexpr uint32_t kMinSize = 16, kMaxSize = 32;
        EXPECT_EQ(hints[0] & (kMinSize | kMaxSize), kMinSize | kMaxSize);
        EXPECT_EQ(hints[5], hints[7]);
        EXPECT_EQ(hints[6], hints[8]);
        std::vector<uint32_t> motif = x_.Longs(xid, x_.Atom("_MOTIF_WM_HINTS"));
        constexpr uint32_t kFunctions = 1, kAll = 1, kMinimize = 8, kMaximize = 16;
        ASSERT_GE(motif.size(), 2u);
        ASSERT_TRUE(motif[0] & kFunctions);
        EXPECT_FALSE(motif[1] & (kAll | kMinimize | kMaximize)) << "no minimize, no maximize";
        std::vector<uint32_t> allowed = x_.Longs(xid, x_.Atom("_NET_WM_ALLOWED_ACTIONS"));
        for (const char *action : {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                                   "_NET_WM_ACTION_MAXIMIZE_VERT"}) {
            SCOPED_TRACE(action);
            EXPECT_EQ(std::count(allowed.begin(), allowed.end(), x_.Atom(action)), 0);
        }
    });
}

TEST_F(ManagedDialogTest, AGreyedCloseDoesNothingFromTheTitleBarNorFromAltF4) {
    for (bool grey : {true, false}) {
        SCOPED_TRACE(grey ? "greyed" : "enabled");
        greyClose = grey;
        dialogSaw.clear();
        HWND owner = Iconic();
        int result = Open(owner, [&](HWND d, xcb_window_t xid) {
            // The title bar's close button: the manager's close request.
            x_.AskManager(xid, x_.Atom("_NET_CLOSE_WINDOW"), {XCB_CURRENT_TIME, 2, 0, 0, 0});
            EXPECT_TRUE(PumpDialog(d, [&] { return Count(WM_SYSCOMMAND, SC_CLOSE) >= 1; }, kPatienceMs));
            if (!grey) return;
            EXPECT_TRUE(win16::test::DialogRunning(d));
            ASSERT_TRUE(RunProgram({"xdotool", "key", "alt+F4"}));
            EXPECT_TRUE(PumpDialog(d, [&] { return Count(WM_SYSCOMMAND, SC_CLOSE) >= 2; }, kPatienceMs));
            EXPECT_TRUE(win16::test::DialogRunning(d));
            EXPECT_EQ(Count(WM_COMMAND, IDCANCEL), 0u) << "nothing cancelled";
        });
        EXPECT_EQ(result, grey ? -2 : IDCANCEL);
        DestroyWindow(owner);
    }
}

TEST_F(ManagedDialogTest, AMnemonicClicksAtOnceSoTheNextKeyFindsWhatItEnabled) {
    HWND owner = Iconic();
    Open(owner, [&](HWND d, xcb_window_t) {
        // Alt+L clicks "Later", which enables the edit; Shift+Tab from there
        // lands on that edit only if the click came first.
        ASSERT_TRUE(RunProgram({"xdotool", "key", "--delay", "20", "alt+l", "shift+Tab"}));
        EXPECT_TRUE(PumpDialog(d, [&] { return GetFocus() == GetDlgItem(d, 30); }, kPatienceMs))
            << "the focus is on control " << GetDlgCtrlID(GetFocus());
        EXPECT_EQ(Count(WM_COMMAND, 31), 1u);
        EXPECT_TRUE(IsDlgButtonChecked(d, 31));
    });
}

}  // namespace
