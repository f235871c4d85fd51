// haltweb: closes the server's window with WM_CLOSE(1, 0), says nothing and
// answers 0 whether or not a server was found; an ordinary X program is
// closed politely. Without a display it says so and answers 1.
#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "support.h"
#include "win16/x11.h"

namespace servertools_test {
namespace {

using namespace std::chrono_literals;
constexpr unsigned kWmClose = 0x10;

class Haltweb : public ::testing::Test {
protected:
    TempWindowsDir windir_;
};

TEST_F(Haltweb, ClosesTheServerSilently) {
    StandIn server("wbsrv", windir_.path(), "server");
    ASSERT_TRUE(server.ready());
    RunResult r = RunTool(HALTWEB_PATH, "haltweb", {}, windir_.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(server.Ended(10s)) << "the stand-in did not close";
    EXPECT_EQ(server.Lines(), std::vector<std::string>{MessageLine(kWmClose, 1, 0)});
}

TEST_F(Haltweb, ArgumentsChangeNothing) {
    StandIn server("wbsrv", windir_.path(), "server");
    ASSERT_TRUE(server.ready());
    RunResult r = RunTool(HALTWEB_PATH, "haltweb", {"-h", "-?", "--", "x"}, windir_.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_TRUE(server.Ended(10s));
    EXPECT_EQ(server.Lines(), std::vector<std::string>{MessageLine(kWmClose, 1, 0)});
}

TEST_F(Haltweb, WithoutServerStillAnswersZeroAndSaysNothing) {
    StandIn other("not a server", windir_.path(), "other");
    ASSERT_TRUE(other.ready());
    RunResult r = RunTool(HALTWEB_PATH, "haltweb", {}, windir_.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(other.Received(), std::vector<std::string>{});
}

// Where it cannot even look, it says which display it missed.
TEST_F(Haltweb, WithoutDisplaySaysWhyAndFails) {
    const std::filesystem::path expected = std::filesystem::path(TIKORA_SOURCE_DIR) / "tests/servertools/expected";
    RunResult unset = RunTool(HALTWEB_PATH, "haltweb", {}, windir_.path(), /*noDisplay=*/true);
    EXPECT_EQ(unset.status, 1);
    EXPECT_EQ(unset.out, "");
    EXPECT_EQ(unset.err, ReadFile(expected / "haltweb_no_display.txt"));
    RunResult unreachable = RunWithUnreachableDisplay(HALTWEB_PATH, "haltweb", {}, windir_.path());
    EXPECT_EQ(unreachable.status, 1);
    EXPECT_EQ(unreachable.out, "");
    EXPECT_EQ(unreachable.err, ReadFile(expected / "haltweb_unreachable_display.txt"));
}

// xterm knows nothing of the layer's messages: its window goes away through
// the ICCCM WM_DELETE_WINDOW request.
TEST_F(Haltweb, ClosesAnXtermPolitely) {
    pid_t xterm = Spawn({"xterm", "-T", "wbsrv", "-e", "sleep", "60"});
    ASSERT_GT(xterm, 0);
    bool shown = false;
    for (int i = 0; i < 400 && !shown; ++i) {
        for (uint32_t w : win16::x11::TopLevelWindows())
            if (win16::x11::WindowTitle(w) == "wbsrv") shown = true;
        if (!shown) std::this_thread::sleep_for(25ms);
    }
    if (!shown) {
        kill(xterm, SIGKILL);
        WaitForExit(xterm, 5s);
        FAIL() << "xterm's window never appeared";
    }
    RunResult r = RunTool(HALTWEB_PATH, "haltweb", {}, windir_.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    bool ended = WaitForExit(xterm, 10s);
    if (!ended) {
        kill(xterm, SIGKILL);
        WaitForExit(xterm, 5s);
    }
    EXPECT_TRUE(ended) << "xterm was not closed";
}

}  // namespace
}  // namespace servertools_test
