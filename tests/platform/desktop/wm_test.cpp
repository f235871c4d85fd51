// The desktop part under a real reparenting EWMH window manager (the one
// WITH_WM names, started by with-xvfb.sh): xterms stand for other programs,
// the manager wraps them in frames, keeps the stacking list and carries out
// show codes. What the manager has done is polled for, never slept on.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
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

constexpr long kNormalState = 1;
constexpr long kIconicState = 3;
constexpr auto kPatience = 15s;  // how long the manager and xterm may take

bool Eventually(const std::function<bool()> &done, std::chrono::milliseconds timeout = kPatience) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}


// Each test gets its own Windows directory; the xterms it starts end with it.
class UnderManager : public ::testing::Test {
protected:
    void SetUp() override {
        if (!getenv("WITH_WM")) GTEST_SKIP() << "runs under with-xvfb.sh with WITH_WM set";
        ASSERT_TRUE(x_.ok());
        ASSERT_TRUE(x11::Available());
        ASSERT_FALSE(x_.Longs(x_.root(), x_.Atom("_NET_SUPPORTING_WM_CHECK")).empty())
            << "no EWMH window manager announced itself";
    }
    void TearDown() override {
        for (pid_t pid : started_) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    pid_t StartXterm(const std::string &title) {
        pid_t pid = Spawn({"xterm", "-T", title, "-e", "sleep", "120"});
        if (pid > 0) started_.push_back(pid);
        return pid;
    }
    // The listed window titled so, once the manager has taken the xterm in; 0 if it never does.
    uint32_t Listed(const std::string &title) {
        uint32_t found = 0;
        Eventually([&] {
            for (uint32_t w : x11::TopLevelWindows())
                if (desktop::WindowTitle(w) == title && x_.Managed(w).wmState == kNormalState) found = w;
            return found != 0;
        });
        return found;
    }
    // The windows of interest in the order TopLevelWindows gives them.
    std::vector<uint32_t> Order(const std::vector<uint32_t> &ours) {
        std::vector<uint32_t> out;
        for (uint32_t w : x11::TopLevelWindows())
            if (std::find(ours.begin(), ours.end(), w) != ours.end()) out.push_back(w);
        return out;
    }
    // The root child that holds w (its frame, or w itself).
    xcb_window_t TopOf(xcb_window_t w) {
        for (xcb_window_t p = x_.Parent(w); p && p != x_.root(); p = x_.Parent(w)) w = p;
        return w;
    }
    void Activate(uint32_t w) {
        pid_t pid = Spawn({"xdotool", "windowactivate", std::to_string(w)});
        ASSERT_GT(pid, 0) << "xdotool could not be started";
        waitpid(pid, nullptr, 0);
    }

    testsupport::TempWindowsDir windir_{"desktop-wm"};
    XDisplay x_;
    std::vector<pid_t> started_;  // xterms to end
};

TEST_F(UnderManager, ListsClientWindowsNotFramesTopmostFirst) {
    ASSERT_GT(StartXterm("wm lower"), 0);
    const uint32_t lower = Listed("wm lower");
    ASSERT_NE(lower, 0u);
    ASSERT_GT(StartXterm("wm upper"), 0);
    const uint32_t upper = Listed("wm upper");
    ASSERT_NE(upper, 0u);
    for (uint32_t w : {lower, upper}) {
        EXPECT_NE(TopOf(w), w) << "the manager put the xterm in a frame";
        EXPECT_EQ(x_.Managed(w).wmState, kNormalState) << "the listed window is the client";
    }
    EXPECT_TRUE(Eventually([&] { return Order({lower, upper}) == std::vector<uint32_t>{upper, lower}; }))
        << "the newer xterm is on top";
    Activate(lower);
    EXPECT_TRUE(Eventually([&] { return Order({lower, upper}) == std::vector<uint32_t>{lower, upper}; }))
        << "the activated xterm is raised";
    EXPECT_EQ(desktop::WindowTitle(lower), "wm lower");
    EXPECT_EQ(desktop::WindowTitle(upper), "wm upper");
}

// Without a trusted stacking list the root's children are the manager's
// frames: each is resolved to the client inside, still topmost first.
TEST_F(UnderManager, ResolvesTheManagersFramesWhenItsListIsNotTrusted) {
    ASSERT_GT(StartXterm("wm framed a"), 0);
    const uint32_t a = Listed("wm framed a");
    ASSERT_GT(StartXterm("wm framed b"), 0);
    const uint32_t b = Listed("wm framed b");
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    ASSERT_TRUE(Eventually([&] { return Order({a, b}) == std::vector<uint32_t>{b, a}; }));
    const xcb_atom_t check = x_.Atom("_NET_SUPPORTING_WM_CHECK");
    const std::vector<uint32_t> saved = x_.Longs(x_.root(), check);
    x_.Delete(x_.root(), check);
    x_.Sync();
    const std::vector<uint32_t> resolved = Order({a, b, TopOf(a), TopOf(b)});
    x_.SetLongs(x_.root(), check, XCB_ATOM_WINDOW, saved);
    x_.Sync();
    EXPECT_EQ(resolved, (std::vector<uint32_t>{b, a}));
}

struct ShowRow {
    const char *name;  // row name
    UINT show;         // show code applied
    long wmState;      // WM_STATE the manager leaves
    bool maximized;    // whether _NET_WM_STATE says maximized
};

class ShowCodeUnderManager : public UnderManager, public ::testing::WithParamInterface<ShowRow> {};

TEST_P(ShowCodeUnderManager, LeavesTheWindowInTheAskedState) {
    const ShowRow &row = GetParam();
    const std::string title = std::string("wm show ") + row.name;
    ASSERT_GT(StartXterm(title), 0);
    const uint32_t w = Listed(title);
    ASSERT_NE(w, 0u);
    desktop::ApplyShowCode(w, row.show);
    x11::TopLevelWindows();  // a round trip: the server has passed the request on
    ASSERT_TRUE(x_.ManagerCaughtUp(w, kPatience));
    ManagedView v;
    EXPECT_TRUE(Eventually([&] {
        v = x_.Managed(w);
        return v.wmState == row.wmState && v.maximized == row.maximized;
    })) << "WM_STATE " << v.wmState << ", maximized " << v.maximized;
    const std::vector<uint32_t> listed = x11::TopLevelWindows();
    EXPECT_EQ(std::count(listed.begin(), listed.end(), w), 1)
        << "an iconic window is still listed";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ShowCodeUnderManager,
    ::testing::Values(ShowRow{"MinimizedNoActivate", SW_SHOWMINNOACTIVE, kIconicState, false},
                      ShowRow{"Minimized", SW_SHOWMINIMIZED, kIconicState, false},
                      ShowRow{"Maximized", SW_SHOWMAXIMIZED, kNormalState, true},
                      ShowRow{"NoActivate", SW_SHOWNOACTIVATE, kNormalState, false}),
    [](const auto &info) { return std::string(info.param.name); });


// The manager maps a frame, not the client, on the root; and it unmaps and
// maps the frame again when the window is minimized and restored.
TEST_F(UnderManager, WatcherReportsTheClientInsideItsFrameOnce) {
    desktop::StartWatching();
    ASSERT_FALSE(desktop::Descriptors().empty());
    desktop::TakeNotices();
    const pid_t xterm = StartXterm("wm watched");
    ASSERT_GT(xterm, 0);
    std::vector<desktop::Notice> seen;
    uint32_t xid = 0;
    ASSERT_TRUE(AwaitNotice(seen, [&](const desktop::Notice &n) {
        if (n.created && x11::WindowOwner(n.id) == xterm) xid = n.id;
        return xid != 0;
    }, kPatience)) << "no created notice for the xterm";
    EXPECT_EQ(desktop::WindowTitle(xid), "wm watched");
    const xcb_window_t frame = TopOf(xid);
    EXPECT_NE(frame, xid) << "the notice names the client, not its frame";
    EXPECT_GE(x_.Managed(xid).wmState, kNormalState);

    desktop::ApplyShowCode(xid, SW_SHOWMINIMIZED);
    ASSERT_TRUE(Eventually([&] { return x_.Managed(xid).wmState == kIconicState; }));
    Activate(xid);
    ASSERT_TRUE(Eventually([&] { return x_.Managed(xid).wmState == kNormalState; }));

    kill(xterm, SIGTERM);
    waitpid(xterm, nullptr, 0);
    started_.clear();
    EXPECT_TRUE(AwaitNotice(seen, [&](const desktop::Notice &n) { return !n.created && n.id == xid; }, kPatience))
        << "no destroyed notice for the xterm";
    EXPECT_EQ(desktop::WindowTitle(xid), "wm watched") << "remembered after it is gone";
    EXPECT_EQ(x11::WindowOwner(xid), xterm);
    // Let the frame's own end arrive too, then count.
    Eventually([&] { return x_.Parent(frame) == 0; });
    x11::TopLevelWindows();  // a round trip: the frame's end has reached the watcher
    for (const desktop::Notice &n : desktop::TakeNotices()) seen.push_back(n);
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [&](const desktop::Notice &n) { return n.id == xid; }), 2)
        << "one created and one destroyed notice, none for minimizing and restoring";
    EXPECT_TRUE(std::none_of(seen.begin(), seen.end(), [&](const desktop::Notice &n) { return n.id == frame; }));
}

}  // namespace
