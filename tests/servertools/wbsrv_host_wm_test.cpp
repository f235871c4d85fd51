// Under a window manager the host's window is an icon, not a window in the
// user's way, and the server tools still find it there; it says what keeps
// it small and floating on a tiling compositor.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "support.h"
#include "win16/x11.h"

namespace servertools_test {
namespace {

using namespace std::chrono_literals;

std::string Property(uint32_t window, const std::string &name) {
    const std::string command = "xprop -id " + std::to_string(window) + " " + name + " 2>&1";
    std::string text;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) text += buf;
        pclose(p);
    }
    return text;
}

// The manager names itself on the root window before it has finished
// starting, and a window mapped in between is never taken in: it is ready
// once it lists a window of this program's own, mapped after its start.
bool ManagerReady() {
    return WaitUntil(
        [] {
            if (win16::x11::OpenMessageWindow("probe", "probe") < 0) return false;
            const uint32_t probe = win16::x11::MessageWindow();
            bool listed = WaitUntil(
                [&] {
                    for (uint32_t w : win16::x11::TopLevelWindows())
                        if (w == probe) return true;
                    return false;
                },
                1s);
            win16::x11::CloseMessageWindow();
            return listed;
        },
        20s);
}

TEST(WbsrvHostUnderAWindowManager, ShowsAnIconThatTheToolsReach) {
    ASSERT_TRUE(win16::x11::Available());
    ASSERT_TRUE(ManagerReady()) << "the window manager never took in a window";
    TempWindowsDir windir;
    const std::string log = windir / "access.log";
    std::ofstream(log) << "hits\n";
    const std::string ready = windir / "ready";
    Host host({WBSRV_HOST_PATH, "--access-log", log, "--reopen-signal", "HUP", "--", "/bin/sh", "-c",
               "trap '' HUP; trap 'exit 0' QUIT; touch '" + ready + "'; while :; do sleep 0.05; done"},
              windir.path());
    uint32_t window = host.WaitForWindow("wbsrv sh", 20s);
    ASSERT_NE(window, 0u) << "host " << host.pid() << ":\n" << host.Err() << "windows:\n" << DescribeWindows();
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(ready); }, 20s));
    EXPECT_TRUE(WaitUntil([&] { return Property(window, "WM_STATE").find("Iconic") != std::string::npos; }, 20s))
        << Property(window, "WM_STATE");
    // What makes a tiling compositor float it, small, instead of giving it
    // a workspace: a fixed size and the utility type.
    const std::string size = Property(window, "WM_NORMAL_HINTS");
    EXPECT_NE(size.find("program specified minimum size: 240 by 40"), std::string::npos) << size;
    EXPECT_NE(size.find("program specified maximum size: 240 by 40"), std::string::npos) << size;
    EXPECT_EQ(Property(window, "_NET_WM_WINDOW_TYPE"), "_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_UTILITY\n");
    EXPECT_EQ(RunTool(ROLLFILE_PATH, "rollfile", {"-a"}, windir.path()).status, 0);
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(log + ".001") == "hits\n"; }, 20s)) << host.Err();
    EXPECT_EQ(RunTool(HALTWEB_PATH, "haltweb", {}, windir.path()).status, 0);
    EXPECT_EQ(host.WaitForStatus(20s), 0) << host.Err();
}

}  // namespace
}  // namespace servertools_test
