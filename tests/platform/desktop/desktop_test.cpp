// The desktop part against a private Xvfb without a window manager: the test
// plays the other programs (and, where needed, a window manager) with its own
// X connection.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "tempdir.h"
#include "win16/desktop.h"
#include "win16/x11.h"
#include "watching.h"
#include "xdisplay.h"

extern char **environ;

namespace {

using namespace std::chrono_literals;
namespace desktop = win16::desktop;
namespace x11 = win16::x11;

// Each test gets its own Windows directory and its own windows.
class Desktop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(x_.ok());
        ASSERT_TRUE(x11::Available());
    }
    // The windows of interest in the order TopLevelWindows gives them.
    std::vector<uint32_t> Listed(const std::vector<uint32_t> &ours) {
        x_.Sync();
        std::vector<uint32_t> out;
        for (uint32_t w : x11::TopLevelWindows())
            if (std::find(ours.begin(), ours.end(), w) != ours.end()) out.push_back(w);
        return out;
    }
    testsupport::TempWindowsDir windir_{"desktop"};
    XDisplay x_;
};

TEST_F(Desktop, ListsMappedWindowsTopmostFirstWithoutPopupsOrHelpers) {
    xcb_window_t lower = x_.Window();
    xcb_window_t upper = x_.Window();
    xcb_window_t popup = x_.Window(/*overrideRedirect=*/true);
    xcb_window_t helper = x_.Window();  // never mapped, like a toolkit's leader window
    x_.Map(lower);
    x_.Map(upper);
    x_.Map(popup);
    EXPECT_EQ(Listed({lower, upper, popup, helper}), (std::vector<uint32_t>{upper, lower}));
}

// Below a reparenting window manager's frames the client is the window with
// WM_STATE; iconic clients (unmapped frames) count, withdrawn ones do not.
TEST_F(Desktop, ResolvesFramesToTheirClients) {
    const xcb_atom_t wmState = x_.Atom("WM_STATE");
    auto framed = [&](uint32_t state, bool mapFrame) {
        xcb_window_t frame = x_.Window();
        xcb_window_t inner = x_.Window(false, frame);
        xcb_window_t client = x_.Window(false, inner);
        x_.SetLongs(client, wmState, wmState, {state, 0});
        x_.Map(client);
        x_.Map(inner);
        if (mapFrame) x_.Map(frame);
        return std::pair{frame, client};
    };
    auto [normalFrame, normal] = framed(1, true);
    auto [iconicFrame, iconic] = framed(3, false);
    auto [withdrawnFrame, withdrawn] = framed(0, true);
    EXPECT_EQ(Listed({normalFrame, normal, iconicFrame, iconic, withdrawnFrame, withdrawn}),
              (std::vector<uint32_t>{iconic, normal}));
}

// A running EWMH manager's stacking list is the answer, reversed; a list
// left behind by a manager that has gone is not believed.
TEST_F(Desktop, FollowsARunningManagersStackingListOnly) {
    const xcb_atom_t check = x_.Atom("_NET_SUPPORTING_WM_CHECK");
    const xcb_atom_t stacking = x_.Atom("_NET_CLIENT_LIST_STACKING");
    xcb_window_t a = x_.Window(), b = x_.Window(), c = x_.Window();
    x_.Map(a);
    x_.Map(b);
    x_.Map(c);
    xcb_window_t manager = x_.Window();
    x_.SetLongs(manager, check, XCB_ATOM_WINDOW, {manager});
    x_.SetLongs(x_.root(), check, XCB_ATOM_WINDOW, {manager});
    x_.SetLongs(x_.root(), stacking, XCB_ATOM_WINDOW, {b, c, a});  // bottom to top
    x_.Sync();
    EXPECT_EQ(x11::TopLevelWindows(), (std::vector<uint32_t>{a, c, b}));
    x_.Destroy(manager);
    EXPECT_EQ(Listed({a, b, c}), (std::vector<uint32_t>{c, b, a}));
    x_.Delete(x_.root(), check);
    x_.Delete(x_.root(), stacking);
    x_.Sync();
}

TEST_F(Desktop, TitlePrefersUtf8NameAndConvertsLatin1) {
    const xcb_atom_t netName = x_.Atom("_NET_WM_NAME");
    const xcb_atom_t utf8 = x_.Atom("UTF8_STRING");
    xcb_window_t both = x_.Window(), latin1 = x_.Window(), none = x_.Window(), gone = x_.Window();
    x_.SetText(both, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, "plain");
    x_.SetText(both, netName, utf8, "wbsrv \xC3\xBC");
    x_.SetText(latin1, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, "caf\xE9");
    x_.SetText(gone, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, "soon gone");
    x_.Destroy(gone);
    x_.Sync();
    EXPECT_EQ(x11::WindowTitle(both), "wbsrv \xC3\xBC");
    EXPECT_EQ(x11::WindowTitle(latin1), "caf\xC3\xA9");
    EXPECT_EQ(x11::WindowTitle(none), "");
    EXPECT_EQ(x11::WindowTitle(gone), "");
}

TEST_F(Desktop, OwnerOfOwnWindowIsThisProcess) {
    xcb_window_t w = x_.Window();
    x_.Sync();
    EXPECT_EQ(x11::WindowOwner(w), getpid());
}

struct PostCase {
    const char *name;      // row name
    bool declaresWin16;    // the window has _WIN16_MESSAGES = 1
    bool takesDelete;      // its WM_PROTOCOLS holds WM_DELETE_WINDOW
    UINT msg;              // message posted
    bool expectDelete;     // arrives as the ICCCM delete request
};

class PostToWindow : public Desktop, public ::testing::WithParamInterface<PostCase> {};

TEST_P(PostToWindow, ArrivesInTheFormTheWindowUnderstands) {
    const PostCase &p = GetParam();
    const xcb_atom_t protocols = x_.Atom("WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = x_.Atom("WM_DELETE_WINDOW");
    const xcb_atom_t message = x_.Atom("_WIN16_MESSAGE");
    xcb_window_t w = x_.Window();
    if (p.declaresWin16) x_.SetLongs(w, x_.Atom("_WIN16_MESSAGES"), XCB_ATOM_CARDINAL, {1});
    if (p.takesDelete) x_.SetLongs(w, protocols, XCB_ATOM_ATOM, {deleteWindow});
    x_.Sync();
    ASSERT_TRUE(x11::PostToWindow(w, p.msg, 7, -5));
    xcb_client_message_event_t ev{};
    ASSERT_TRUE(x_.NextClientMessage(&ev, 5s));
    EXPECT_EQ(ev.window, w);
    EXPECT_EQ(ev.format, 32);
    if (p.expectDelete) {
        EXPECT_EQ(ev.type, protocols);
        EXPECT_EQ(ev.data.data32[0], deleteWindow);
    } else {
        EXPECT_EQ(ev.type, message);
        EXPECT_EQ(ev.data.data32[0], p.msg);
        EXPECT_EQ(ev.data.data32[1], 7u);
        EXPECT_EQ(int32_t(ev.data.data32[2]), -5);
        EXPECT_EQ(ev.data.data32[3], 0u);
        EXPECT_EQ(ev.data.data32[4], 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PostToWindow,
    ::testing::Values(PostCase{"CloseToPlainProgram", false, true, WM_CLOSE, true},
                      PostCase{"CloseToLayerWindow", true, true, WM_CLOSE, false},
                      PostCase{"CloseWithoutDeleteProtocol", false, false, WM_CLOSE, false},
                      PostCase{"OtherMessageToPlainProgram", false, true, 0x40D, false},
                      PostCase{"OtherMessageToLayerWindow", true, false, 0x40D, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Desktop, PostToVanishedWindowFails) {
    xcb_window_t w = x_.Window();
    x_.Destroy(w);
    x_.Sync();
    EXPECT_FALSE(x11::PostToWindow(w, 0x40D, 1, 0));
    EXPECT_FALSE(x11::PostToWindow(w, WM_CLOSE, 1, 0));
}

struct ShowCase {
    const char *name;   // row name
    UINT show;          // show code applied
    const char *type;   // client message the window manager is sent
    uint32_t data[3];   // its first items
};

class ApplyShowCode : public Desktop, public ::testing::WithParamInterface<ShowCase> {};

TEST_P(ApplyShowCode, AsksTheWindowManager) {
    const ShowCase &s = GetParam();
    x_.SelectEvents(x_.root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
    xcb_window_t w = x_.Window();
    x_.Map(w);
    x_.Sync();
    desktop::ApplyShowCode(w, s.show);
    xcb_client_message_event_t ev{};
    ASSERT_TRUE(x_.NextClientMessage(&ev, 5s));
    EXPECT_EQ(ev.window, w);
    EXPECT_EQ(ev.type, x_.Atom(s.type));
    for (int i = 0; i < 3; ++i) {
        uint32_t expected = s.data[i] ? s.data[i] : 0;
        if (i > 0 && std::string(s.type) == "_NET_WM_STATE")
            expected = x_.Atom(i == 1 ? "_NET_WM_STATE_MAXIMIZED_VERT" : "_NET_WM_STATE_MAXIMIZED_HORZ");
        EXPECT_EQ(ev.data.data32[i], expected) << "item " << i;
    }
    x_.SelectEvents(x_.root(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ApplyShowCode,
    ::testing::Values(ShowCase{"MinimizedNoActivate", SW_SHOWMINNOACTIVE, "WM_CHANGE_STATE", {3, 0, 0}},
                      ShowCase{"Minimized", SW_SHOWMINIMIZED, "WM_CHANGE_STATE", {3, 0, 0}},
                      ShowCase{"Minimize", SW_MINIMIZE, "WM_CHANGE_STATE", {3, 0, 0}},
                      ShowCase{"Maximized", SW_SHOWMAXIMIZED, "_NET_WM_STATE", {1, 0, 0}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Desktop, ShowNoActivateAsksNothing) {
    x_.SelectEvents(x_.root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
    xcb_window_t w = x_.Window();
    x_.Map(w);
    x_.Sync();
    desktop::ApplyShowCode(w, SW_SHOWNOACTIVATE);
    desktop::ApplyShowCode(w, SW_MINIMIZE);  // a marker after it
    xcb_client_message_event_t ev{};
    ASSERT_TRUE(x_.NextClientMessage(&ev, 5s));
    EXPECT_EQ(ev.type, x_.Atom("WM_CHANGE_STATE"));
    x_.SelectEvents(x_.root(), 0);
}

// Only windows a taskbar would show are announced: a program's dock,
// desktop, notification or splash window is part of the desktop, not a
// window the user opened.
struct TaskbarCase {
    const char *name;                  // row name, also the window's title
    std::vector<const char *> types;   // _NET_WM_WINDOW_TYPE, most specific first
    std::vector<const char *> states;  // _NET_WM_STATE
    bool announced;                    // a created notice is given
};

void PrintTo(const TaskbarCase &row, std::ostream *os) { *os << row.name; }

class TaskbarWindows : public Desktop, public ::testing::WithParamInterface<TaskbarCase> {
protected:
    void TearDown() override {
        if (other_ > 0) {
            kill(other_, SIGKILL);
            waitpid(other_, nullptr, 0);
        }
    }
    // Another program (a child on a connection of its own): maps a window
    // as the row says, then an ordinary one titled "marker", and waits.
    void ShowRow(const TaskbarCase &row) {
        other_ = fork();
        if (other_ != 0) return;
        XDisplay x;
        auto atoms = [&x](const std::vector<const char *> &names) {
            std::vector<uint32_t> out;
            for (const char *n : names) out.push_back(x.Atom(n));
            return out;
        };
        xcb_window_t w = x.Window();
        x.SetText(w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, row.name);
        if (!row.types.empty()) x.SetLongs(w, x.Atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, atoms(row.types));
        if (!row.states.empty()) x.SetLongs(w, x.Atom("_NET_WM_STATE"), XCB_ATOM_ATOM, atoms(row.states));
        x.Map(w);
        xcb_window_t marker = x.Window();
        x.SetText(marker, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, "marker");
        x.Map(marker);
        x.Sync();
        pause();
        _exit(0);
    }
    pid_t other_ = -1;
};

TEST_P(TaskbarWindows, AreTheOnlyOnesAnnounced) {
    const TaskbarCase &row = GetParam();
    desktop::StartWatching();
    desktop::TakeNotices();
    ShowRow(row);
    ASSERT_GT(other_, 0);
    std::vector<desktop::Notice> seen;
    // The marker was mapped after the row's window: once it is announced,
    // the row's window has been judged.
    ASSERT_TRUE(AwaitNotice(
        seen, [](const desktop::Notice &n) { return n.created && desktop::WindowTitle(n.id) == "marker"; }, 10s));
    bool announced = std::any_of(seen.begin(), seen.end(), [&](const desktop::Notice &n) {
        return n.created && desktop::KnownTitle(n.id) == row.name;
    });
    EXPECT_EQ(announced, row.announced);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TaskbarWindows,
    ::testing::Values(
        TaskbarCase{"NoType", {}, {}, true},
        TaskbarCase{"Normal", {"_NET_WM_WINDOW_TYPE_NORMAL"}, {}, true},
        TaskbarCase{"Dialog", {"_NET_WM_WINDOW_TYPE_DIALOG"}, {}, true},
        TaskbarCase{"Dock", {"_NET_WM_WINDOW_TYPE_DOCK"}, {}, false},
        TaskbarCase{"Desktop", {"_NET_WM_WINDOW_TYPE_DESKTOP"}, {}, false},
        TaskbarCase{"Notification", {"_NET_WM_WINDOW_TYPE_NOTIFICATION"}, {}, false},
        TaskbarCase{"Splash", {"_NET_WM_WINDOW_TYPE_SPLASH"}, {}, false},
        TaskbarCase{"PopupMenu", {"_NET_WM_WINDOW_TYPE_POPUP_MENU"}, {}, false},
        TaskbarCase{"Tooltip", {"_NET_WM_WINDOW_TYPE_TOOLTIP"}, {}, false},
        TaskbarCase{"UnknownTypeThenNormal", {"_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_NET_WM_WINDOW_TYPE_NORMAL"}, {}, true},
        TaskbarCase{"UnknownTypeThenDock", {"_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_NET_WM_WINDOW_TYPE_DOCK"}, {}, false},
        TaskbarCase{"SkipTaskbar", {"_NET_WM_WINDOW_TYPE_NORMAL"}, {"_NET_WM_STATE_SKIP_TASKBAR"}, false},
        TaskbarCase{"OtherState", {}, {"_NET_WM_STATE_ABOVE"}, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Desktop, WatcherReportsAnotherProgramsWindowAndRemembersIt) {
    desktop::StartWatching();
    ASSERT_FALSE(desktop::Descriptors().empty());
    desktop::TakeNotices();
    xcb_window_t own = x_.Window();
    x_.Map(own);
    x_.Sync();
    pid_t xterm = Spawn({"xterm", "-T", "watch me", "-e", "sh", "-c",
                         "sleep 1; printf '\\033]2;renamed later\\007'; exec sleep 60"});
    ASSERT_GT(xterm, 0);
    std::vector<desktop::Notice> seen;
    uint32_t xid = 0;
    bool created = AwaitNotice(seen, [&](const desktop::Notice &n) {
        if (n.created && x11::WindowOwner(n.id) == xterm) xid = n.id;
        return xid != 0;
    }, 10s);
    if (!created) kill(xterm, SIGKILL);
    ASSERT_TRUE(created) << "no created notice for xterm";
    // Follow the title change while the window lives, then end the program.
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (desktop::WindowTitle(xid) != "renamed later" && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(20ms);
    for (const desktop::Notice &n : desktop::TakeNotices()) seen.push_back(n);
    kill(xterm, SIGTERM);
    waitpid(xterm, nullptr, 0);
    bool destroyed = AwaitNotice(seen, [&](const desktop::Notice &n) { return !n.created && n.id == xid; }, 10s);
    EXPECT_TRUE(destroyed) << "no destroyed notice for xterm";
    EXPECT_EQ(desktop::WindowTitle(xid), "renamed later");
    EXPECT_EQ(x11::WindowOwner(xid), xterm);
    x_.Destroy(own);
    x_.Sync();
    for (const desktop::Notice &n : desktop::TakeNotices()) seen.push_back(n);
    EXPECT_TRUE(std::none_of(seen.begin(), seen.end(), [&](const desktop::Notice &n) { return n.id == own; }));
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [&](const desktop::Notice &n) { return n.id == xid; }), 2);
}

// A manager may map its frame before it marks the client inside with
// WM_STATE: the client is announced once marked, and the frame never is.
// The test is the manager here, so the order is certain.
TEST_F(Desktop, WatcherAnnouncesAFramedClientWhenItsManagerMarksIt) {
    desktop::StartWatching();
    ASSERT_FALSE(desktop::Descriptors().empty());
    desktop::TakeNotices();
    x_.SelectEvents(x_.root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT);
    x_.Sync();
    pid_t xterm = Spawn({"xterm", "-T", "marked late", "-e", "sleep", "60"});
    ASSERT_GT(xterm, 0);
    const xcb_window_t client = x_.NextMapRequest(10s);
    if (!client) kill(xterm, SIGKILL);
    ASSERT_NE(client, 0u) << "xterm asked for no map";
    const xcb_window_t frame = x_.Window();
    xcb_reparent_window(x_.connection(), client, frame, 0, 0);
    x_.Map(client);
    x_.Map(frame);
    x_.Sync();
    x11::TopLevelWindows();  // a round trip: the frame's map has reached the watcher
    std::vector<desktop::Notice> seen = desktop::TakeNotices();
    EXPECT_TRUE(seen.empty()) << "nothing to announce before the mark";
    const xcb_atom_t wmState = x_.Atom("WM_STATE");
    x_.SetLongs(client, wmState, wmState, {1, 0});
    x_.Sync();
    EXPECT_TRUE(AwaitNotice(seen, [&](const desktop::Notice &n) { return n.created && n.id == client; }, 10s));
    EXPECT_EQ(desktop::WindowTitle(client), "marked late");
    EXPECT_TRUE(std::none_of(seen.begin(), seen.end(), [&](const desktop::Notice &n) { return n.id == frame; }));
    x_.SelectEvents(x_.root(), 0);
    kill(xterm, SIGTERM);
    waitpid(xterm, nullptr, 0);
    x_.Destroy(frame);
    x_.Sync();
    x11::TopLevelWindows();
    desktop::TakeNotices();
}

}  // namespace
