// The compositor's window list in a Wayland session with Xwayland (headless
// sway under tests/with-sway.sh, KWin under tests/with-kwin.sh): a native
// window is announced once with its title, app_id and, where the compositor
// names it (WINDOW_OWNER_GIVEN), its process; it closes on request; and an
// Xwayland window is left to the X11 watch.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "win16/desktop.h"
#include "win16/x11.h"

extern char **environ;

namespace {

namespace desktop = win16::desktop;
using namespace std::chrono_literals;

pid_t Spawn(std::vector<std::string> args) {
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// Collects notices for up to `limit`, stopping once `done` holds.
template <class Done>
std::vector<desktop::Notice> Collect(std::chrono::milliseconds limit, Done done) {
    std::vector<desktop::Notice> got;
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end && !done(got)) {
        for (const desktop::Notice &n : desktop::TakeNotices()) got.push_back(n);
        std::this_thread::sleep_for(20ms);
    }
    return got;
}

bool Has(const std::vector<desktop::Notice> &got, bool created) {
    for (const desktop::Notice &n : got)
        if (n.created == created) return true;
    return false;
}

class NativeWindows : public ::testing::Test {
protected:
    void SetUp() override {
        if (!getenv("WAYLAND_DISPLAY")) GTEST_SKIP() << "no Wayland session";
        desktop::StartWatching();
        ASSERT_TRUE(desktop::SeesEveryWindow()) << "the compositor offers its window list";
    }
    void TearDown() override {
        for (pid_t pid : started_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    std::vector<pid_t> started_;
};

TEST_F(NativeWindows, AnnouncedOnceThenClosedOnRequest) {
    pid_t window = Spawn({NATIVE_WINDOW, "listed", "org.example.listed"});
    ASSERT_GT(window, 0);
    started_.push_back(window);
    auto got = Collect(10s, [](auto &g) { return Has(g, true); });
    ASSERT_EQ(got.size(), 1u);
    ASSERT_TRUE(got[0].created);
    uint32_t id = got[0].id;
    EXPECT_TRUE(desktop::IsLocalWindow(id));
    EXPECT_EQ(desktop::WindowTitle(id), "listed");
    EXPECT_EQ(desktop::WindowClass(id), "org.example.listed");
    EXPECT_EQ(desktop::WindowOwner(id), getenv("WINDOW_OWNER_GIVEN") ? window : 0);
    std::vector<uint32_t> open = desktop::Windows();
    EXPECT_NE(std::find(open.begin(), open.end(), id), open.end());
    EXPECT_TRUE(desktop::ApplyShowCode(id, SW_SHOWMINNOACTIVE)) << "asking fails nothing";

    EXPECT_TRUE(desktop::PostToWindow(id, WM_CLOSE, 0, 0));
    got = Collect(10s, [](auto &g) { return Has(g, false); });
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FALSE(got[0].created);
    EXPECT_EQ(got[0].id, id);
    // Still answers after it went, as an X11 window's title does.
    EXPECT_EQ(desktop::WindowTitle(id), "listed");
    EXPECT_FALSE(desktop::PostToWindow(id, WM_CLOSE, 0, 0));
}

TEST_F(NativeWindows, XwaylandWindowsAreLeftToTheX11Watch) {
    pid_t xterm = Spawn({"xterm", "-T", "through-x", "-e", "sleep", "60"});
    ASSERT_GT(xterm, 0);
    started_.push_back(xterm);
    // Long enough for the window to be listed and compared.
    auto got = Collect(4s, [](auto &) { return false; });
    std::vector<uint32_t> announced;
    for (const desktop::Notice &n : got)
        if (n.created && desktop::WindowTitle(n.id) == "through-x") announced.push_back(n.id);
    ASSERT_EQ(announced.size(), 1u) << "an Xwayland window is announced once";
    EXPECT_FALSE(desktop::IsLocalWindow(announced[0])) << "the compositor's twin of an X11 window was announced";
    bool listed = false;
    for (uint32_t xid : win16::x11::TopLevelWindows()) listed |= win16::x11::WindowTitle(xid) == "through-x";
    EXPECT_TRUE(listed) << "the xterm never mapped: the test proves nothing";
}

}  // namespace
