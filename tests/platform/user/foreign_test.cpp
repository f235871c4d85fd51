// Other programs' windows on a real X server: an xterm's coming and going
// reaches our top-level windows, its title stays readable after it is gone,
// and programs started by WinExec are known by their instance.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <spawn.h>

#include "fixture.h"
#include "win16/kernel.h"

extern char **environ;

using namespace usertest;

namespace {

class ForeignTest : public UserTest {
protected:
    void SetUp() override {
        UserTest::SetUp();
        // Skips unless DISPLAY is set and QT_QPA_PLATFORM is not, so these tests run only on a
        // real X server where other programs' windows can exist.
        if (!getenv("DISPLAY") || getenv("QT_QPA_PLATFORM")) GTEST_SKIP() << "needs the X server of with-xvfb.sh";
    }
};

// Spawns an xterm with the given title that runs sleep 60, so it closes on its own after a minute
// if never killed; posix_spawnp searches PATH, and any spawn failure comes back as -1, which the
// callers assert against.
pid_t StartXterm(const char *title) {
    pid_t pid = -1;
    const char *argv[] = {"xterm", "-T", title, "-e", "sleep", "60", nullptr};
    if (posix_spawnp(&pid, "xterm", nullptr, nullptr, const_cast<char **>(argv), environ) != 0) return -1;
    return pid;
}

// Reads at most 255 characters of the window's text plus the terminator.
std::string Title(HWND w) {
    char buf[256];
    GetWindowText(w, buf, sizeof buf);
    return buf;
}

// Scans the WM_OTHERWINDOWCREATED notices in arrival order and returns the first window whose
// title now matches, or null; each RunUntil poll rescans, so a window titled after its notice is
// still found later.
HWND CreatedWith(const std::vector<Received> &notices, const std::string &title) {
    for (const Received &r : notices)
        if (Title(reinterpret_cast<HWND>(r.wParam)) == title) return reinterpret_cast<HWND>(r.wParam);
    return nullptr;
}

TEST_F(ForeignTest, XtermComingAndGoingIsNoticedAndItsTitleOutlivesIt) {
    HWND main = Make();
    ShowWindow(main, SW_SHOWMINNOACTIVE);
    // Runs the queue for 300 ms with a predicate that never holds, so startup messages arrive
    // before received is cleared and only the xterm's notices remain.
    RunUntil([] { return false; }, 300);
    received.clear();
    pid_t xterm = StartXterm("user-test-xterm");
    ASSERT_GT(xterm, 0);
    HWND other = nullptr;
    // Waits up to 15 s for the xterm to start and map its window; the assignment inside the
    // predicate keeps the handle once it is found.
    ASSERT_TRUE(RunUntil([&] {
        return (other = CreatedWith(Of(WM_OTHERWINDOWCREATED, main), "user-test-xterm")) != nullptr;
    }, 15000));
    EXPECT_TRUE(win16::IsForeignWindow(other));
    EXPECT_TRUE(IsWindow(other));

    bool listed = false;
    // EnumWindows passes only one LPARAM, so the handle to look for and the flag to set travel
    // together in a pair; the callback returns TRUE to keep the enumeration going.
    std::pair<HWND, bool *> probe{other, &listed};
    EnumWindows([](HWND w, LPARAM p) {
        auto *pr = reinterpret_cast<std::pair<HWND, bool *> *>(p);
        if (w == pr->first) *pr->second = true;
        return TRUE;
    }, reinterpret_cast<LPARAM>(&probe));
    EXPECT_TRUE(listed);
    // A program not started by WinExec is expected to report its pid ORed with 0x80000000 as its
    // instance: pid 1234 gives 0x800004D2.
    EXPECT_EQ(GetWindowWord(other, GWW_HINSTANCE), UINT_PTR(0x80000000u) | UINT_PTR(xterm))
        << "a program we did not start is named by its process";

    // SIGTERM ends the xterm and waitpid reaps it; the destroy notice can still arrive later, so
    // the test polls for it.
    kill(xterm, SIGTERM);
    waitpid(xterm, nullptr, 0);
    ASSERT_TRUE(RunUntil([&] {
        for (const Received &r : Of(WM_OTHERWINDOWDESTROYED, main))
            if (reinterpret_cast<HWND>(r.wParam) == other) return true;
        return false;
    }, 15000));
    // The title is read after the destroy notice, when IsWindow already answers false.
    EXPECT_EQ(Title(other), "user-test-xterm") << "read after the window is gone";
    EXPECT_FALSE(IsWindow(other));
}

TEST_F(ForeignTest, ProgramStartedByWinExecIsKnownByItsInstanceAndItsEndIsReported) {
    HWND main = Make();
    ShowWindow(main, SW_SHOWMINNOACTIVE);
    std::vector<HINSTANCE> ended;
    // Records each ended instance; the hook is cleared at the end because it captures the local
    // vector by reference.
    win16::SetProcessEndHook([&](HINSTANCE i) { ended.push_back(i); });
    RunUntil([] { return false; }, 300);
    received.clear();
    // The xterm sleeps only 2 s, so it ends well within the 15 s wait below; a WinExec result
    // below 32 counts as failure.
    HINSTANCE inst = WinExec("xterm -T user-test-winexec -e sleep 2", SW_SHOWNORMAL);
    ASSERT_GE(reinterpret_cast<UINT_PTR>(inst), 32u);
    HWND other = nullptr;
    ASSERT_TRUE(RunUntil([&] {
        return (other = CreatedWith(Of(WM_OTHERWINDOWCREATED, main), "user-test-winexec")) != nullptr;
    }, 15000));
    // Here the instance is the one WinExec returned, not the pid-based form.
    EXPECT_EQ(GetWindowWord(other, GWW_HINSTANCE), reinterpret_cast<UINT_PTR>(inst));
    ASSERT_TRUE(RunUntil([&] { return !ended.empty(); }, 15000));
    EXPECT_EQ(ended.front(), inst);
    win16::SetProcessEndHook(nullptr);
}

TEST_F(ForeignTest, PostingToAWindowThatIsGoneFails) {
    // No window exists for this XID, so posting to it fails.
    EXPECT_FALSE(PostMessage(win16::WindowFromXid(0x3fffff0), WM_CLOSE, 0, 0));
}

}  // namespace
