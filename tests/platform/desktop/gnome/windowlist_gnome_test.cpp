// The GNOME window list client against the kit's real Shell extension in a
// real headless GNOME Shell session (tests/with-gnome.sh, the extension's
// GNOME 43 form installed and enabled): a native window is announced with
// its process, minimized and closed on request, its end seen; an Xwayland
// window is left to the X11 watch but keeps its process; the list follows
// the extension going and coming, and a list served by anyone but the
// shell is not believed.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "desktop/gnome/windowlist.h"

extern char **environ;

namespace {

namespace gnome = win16::desktop::gnome;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr char kUuid[] = "tikora-windows@tikora.org";
// How long anything here may take before the test gives up on it (a hang
// guard, not a speed check).
constexpr auto kPatience = 15s;

pid_t Spawn(std::vector<std::string> args) {
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// Takes changes until `done` holds for what was taken, or patience ends.
template <class Done>
std::vector<gnome::Change> Collect(Done done) {
    std::vector<gnome::Change> got;
    auto end = Clock::now() + kPatience;
    while (Clock::now() < end && !done(got)) {
        for (gnome::Change &c : gnome::TakeChanges()) got.push_back(c);
        std::this_thread::sleep_for(10ms);
    }
    return got;
}

// Waits (taking changes meanwhile, into `seen` when given) until `holds`.
template <class Holds>
bool WaitUntil(Holds holds, std::vector<gnome::Change> *seen = nullptr) {
    auto end = Clock::now() + kPatience;
    while (Clock::now() < end) {
        for (gnome::Change &c : gnome::TakeChanges())
            if (seen) seen->push_back(c);
        if (holds()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

const gnome::Change *Of(const std::vector<gnome::Change> &got, bool created, pid_t pid) {
    for (const gnome::Change &c : got)
        if (c.created == created && c.window.pid == pid) return &c;
    return nullptr;
}

// The shell's own switch for extensions, as gnome-extensions uses it.
bool SwitchExtension(bool on) {
    sd_bus *bus = nullptr;
    sd_bus_message *reply = nullptr;
    int done = 0;
    bool ok = sd_bus_open_user(&bus) >= 0 &&
              sd_bus_call_method(bus, "org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell.Extensions",
                                 on ? "EnableExtension" : "DisableExtension", nullptr, &reply, "s", kUuid) >= 0 &&
              sd_bus_message_read(reply, "b", &done) > 0 && done;
    sd_bus_message_unref(reply);
    sd_bus_flush_close_unref(bus);
    return ok;
}

class GnomeWindowList : public ::testing::Test {
protected:
    void SetUp() override {
        if (!getenv("WAYLAND_DISPLAY")) GTEST_SKIP() << "no GNOME session";
        ASSERT_GE(gnome::Start(), 0) << "GNOME Shell runs on the session bus";
        ASSERT_TRUE(WaitUntil(gnome::Listing)) << "the extension serves the list";
    }
    void TearDown() override {
        for (pid_t pid : started_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    pid_t Started(std::vector<std::string> args) {
        pid_t pid = Spawn(std::move(args));
        if (pid > 0) started_.push_back(pid);
        return pid;
    }
    // Waits for the process to end by itself; its exit status, -1 if it did not.
    int Ended(pid_t pid) {
        auto end = Clock::now() + kPatience;
        int status = 0;
        while (Clock::now() < end) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                started_.erase(std::remove(started_.begin(), started_.end(), pid), started_.end());
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }
    std::vector<pid_t> started_;
};

TEST_F(GnomeWindowList, NativeWindowListedWithItsProcessMinimizedAndClosedOnRequest) {
    pid_t app = Started({NATIVE_WINDOW, "gnome listed", "org.example.GnomeListed"});
    ASSERT_GT(app, 0);
    auto got = Collect([app](auto &g) { return Of(g, true, app) != nullptr; });
    const gnome::Change *opened = Of(got, true, app);
    ASSERT_NE(opened, nullptr) << "the native window was never announced";
    gnome::Window w = opened->window;
    // Announced once it was described: title and app id both there.
    EXPECT_EQ(w.title, "gnome listed");
    EXPECT_EQ(w.appId, "org.example.GnomeListed");
    EXPECT_FALSE(w.x11);
    EXPECT_TRUE(gnome::OnTaskbar(w));
    EXPECT_EQ(w.id & gnome::kIdBits, gnome::kIdBits);
    std::vector<gnome::Window> open = gnome::OpenWindows();
    EXPECT_TRUE(std::any_of(open.begin(), open.end(), [&](auto &o) { return o.id == w.id; }));

    // Each show code, then the state the shell tells back.
    struct Step {
        const char *name;
        UINT show;
        bool minimized, maximized, focused;
    };
    const Step steps[] = {
        {"minimize without activating (7)", SW_SHOWMINNOACTIVE, true, false, false},
        {"maximize (3)", SW_SHOWMAXIMIZED, false, true, true},
        {"restore (9)", SW_RESTORE, false, false, true},
        {"minimize (6)", SW_MINIMIZE, true, false, false},
        {"show (1)", SW_SHOWNORMAL, false, false, true},
    };
    for (const Step &step : steps) {
        ASSERT_TRUE(gnome::ApplyShowCode(w.id, step.show)) << step.name;
        gnome::Window now;
        EXPECT_TRUE(WaitUntil([&] {
            return gnome::Find(w.id, &now) && now.minimized == step.minimized && now.maximized == step.maximized &&
                   now.focused == step.focused;
        })) << step.name << ": minimized " << now.minimized << ", maximized " << now.maximized << ", focused "
            << now.focused;
    }

    ASSERT_TRUE(gnome::Close(w.id));
    EXPECT_EQ(Ended(app), 0) << "the program did not end when its window was closed";
    got = Collect([app](auto &g) { return Of(g, false, app) != nullptr; });
    const gnome::Change *closed = Of(got, false, app);
    ASSERT_NE(closed, nullptr) << "the close was never seen";
    EXPECT_EQ(closed->window.id, w.id);
    // Still answers after it went.
    gnome::Window after;
    ASSERT_TRUE(gnome::Find(w.id, &after));
    EXPECT_EQ(after.title, "gnome listed");
    EXPECT_EQ(after.pid, app);
    EXPECT_FALSE(gnome::Close(w.id));
    EXPECT_FALSE(gnome::ApplyShowCode(w.id, SW_SHOWMINNOACTIVE));
}

TEST_F(GnomeWindowList, KilledWindowsEndIsSeen) {
    pid_t app = Started({NATIVE_WINDOW, "gnome killed", "org.example.GnomeKilled"});
    ASSERT_GT(app, 0);
    auto got = Collect([app](auto &g) { return Of(g, true, app) != nullptr; });
    ASSERT_NE(Of(got, true, app), nullptr);
    auto killed = Clock::now();
    kill(app, SIGKILL);
    got = Collect([app](auto &g) { return Of(g, false, app) != nullptr; });
    ASSERT_NE(Of(got, false, app), nullptr) << "the end of a killed program's window was never seen";
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - killed).count();
    // Measured, not asserted: told to whoever reads the log.
    std::printf("the window's end was seen %lld ms after its program was killed\n", (long long)ms);
    RecordProperty("close_seen_ms", int(ms));
}

TEST_F(GnomeWindowList, XwaylandWindowIsLeftToTheX11WatchWithItsProcess) {
    pid_t xterm = Started({"xterm", "-T", "gnome through x", "-e", "sleep", "60"});
    ASSERT_GT(xterm, 0);
    std::vector<gnome::Change> seen;
    gnome::Window listed;
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (const gnome::Window &w : gnome::X11Windows())
                if (w.title == "gnome through x") listed = w;
            return listed.id != 0;
        },
        &seen))
        << "the shell never listed the xterm";
    EXPECT_TRUE(listed.x11);
    EXPECT_EQ(listed.pid, xterm);
    EXPECT_EQ(listed.appId, "XTerm");
    // Past the wait for a description: still no news of it.
    std::this_thread::sleep_for(std::chrono::milliseconds(gnome::ChangesDueInMs() + 400));
    for (gnome::Change &c : gnome::TakeChanges()) seen.push_back(c);
    EXPECT_EQ(Of(seen, true, xterm), nullptr) << "an Xwayland window was announced";
}

// The extension's own answers, asked directly: its version, and the error
// for a window it does not have.
TEST_F(GnomeWindowList, ExtensionAnswersVersionAndRefusesUnknownWindows) {
    sd_bus *bus = nullptr;
    ASSERT_GE(sd_bus_open_user(&bus), 0);
    uint32_t version = 0;
    EXPECT_GE(sd_bus_get_property_trivial(bus, "org.tikora.WindowList", "/org/tikora/WindowList",
                                          "org.tikora.WindowList", "Version", nullptr, 'u', &version),
              0);
    EXPECT_EQ(version, 1u);
    for (const char *method : {"Close", "Minimize", "Maximize", "Restore", "Activate"}) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        EXPECT_LT(sd_bus_call_method(bus, "org.tikora.WindowList", "/org/tikora/WindowList", "org.tikora.WindowList",
                                     method, &error, nullptr, "t", uint64_t(987654321)),
                  0)
            << method;
        EXPECT_STREQ(error.name, "org.tikora.WindowList.Error.UnknownWindow") << method;
        sd_bus_error_free(&error);
    }
    sd_bus_flush_close_unref(bus);
}

// Owns the list's name on a connection of its own, as any session program
// could, and sends a window that does not exist.
struct Squatter {
    sd_bus *bus = nullptr;
    bool owns = false;
    Squatter() {
        owns = sd_bus_open_user(&bus) >= 0 && sd_bus_request_name(bus, "org.tikora.WindowList", 0) >= 0;
    }
    void Announce() {
        sd_bus_emit_signal(bus, "/org/tikora/WindowList", "org.tikora.WindowList", "WindowOpened", "(tssububbbb)",
                           uint64_t(424242), "not a window", "org.example.Squatter", uint32_t(getpid()), 0,
                           uint32_t(0), 0, 0, 0, 0);
        sd_bus_flush(bus);
    }
    ~Squatter() { sd_bus_flush_close_unref(bus); }
};

TEST_F(GnomeWindowList, FollowsTheExtensionAndBelievesOnlyTheShell) {
    // Windows of the list before it goes away: one stays, one ends while the
    // list is away.
    pid_t stays = Started({NATIVE_WINDOW, "gnome stays", "org.example.GnomeStays"});
    pid_t ends = Started({NATIVE_WINDOW, "gnome ends", "org.example.GnomeEnds"});
    ASSERT_GT(stays, 0);
    ASSERT_GT(ends, 0);
    auto got = Collect([&](auto &g) { return Of(g, true, stays) && Of(g, true, ends); });
    ASSERT_TRUE(Of(got, true, stays) && Of(got, true, ends));
    uint32_t stayed = Of(got, true, stays)->window.id;

    ASSERT_TRUE(SwitchExtension(false));
    std::vector<gnome::Change> seen;
    EXPECT_TRUE(WaitUntil([] { return !gnome::Listing(); }, &seen)) << "the list outlived the extension";
    EXPECT_FALSE(gnome::Close(stayed)) << "asked a list that is away";
    kill(ends, SIGKILL);
    EXPECT_EQ(Ended(ends), 128 + SIGKILL);
    pid_t meanwhile = Started({NATIVE_WINDOW, "gnome meanwhile", "org.example.GnomeMeanwhile"});
    ASSERT_GT(meanwhile, 0);
    {
        Squatter squatter;
        ASSERT_TRUE(squatter.owns);
        squatter.Announce();
        // The name's owner is not the shell: nothing of it is believed.
        EXPECT_FALSE(gnome::Listing());
    }
    // The extension takes the name again once the squatter let go of it; by
    // then the squatter's window has long reached us.
    ASSERT_TRUE(SwitchExtension(true));
    ASSERT_TRUE(WaitUntil(gnome::Listing, &seen)) << "the list did not come back with the extension";
    WaitUntil([&] { return Of(seen, false, ends) && Of(seen, true, meanwhile); }, &seen);
    EXPECT_EQ(Of(seen, true, getpid()), nullptr) << "a window from a list the shell does not serve was believed";
    EXPECT_NE(Of(seen, false, ends), nullptr) << "a window that closed while the list was away is still open";
    EXPECT_NE(Of(seen, true, meanwhile), nullptr) << "a window started while the list was away was never announced";
    EXPECT_EQ(Of(seen, true, stays), nullptr) << "a window held over the gap was announced again";

    // The held window is the same window still: its end is news.
    ASSERT_TRUE(gnome::Close(stayed));
    EXPECT_EQ(Ended(stays), 0);
    got = Collect([&](auto &g) { return Of(g, false, stays) != nullptr; });
    ASSERT_NE(Of(got, false, stays), nullptr);
    EXPECT_EQ(Of(got, false, stays)->window.id, stayed);
}

}  // namespace
