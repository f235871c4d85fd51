// Which window the tools pick: the first top-level window, in enumeration
// order, whose title begins with exactly "wbsrv".
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <thread>

#include "support.h"
#include "win16/x11.h"
#include "win16/user.h"

namespace servertools_test {
namespace {

using namespace std::chrono_literals;
// The message rollfile posts to the chosen window; expected log lines are built from it with
// MessageLine.
constexpr unsigned kWmCycleLogs = 0x40D;

class Lookup : public ::testing::Test {
protected:
    TempWindowsDir windir_;
};

// Windows whose title, read as the tools read it, begins with "wbsrv".
std::vector<uint32_t> MatchingInEnumOrder() {
    // Collects the X ids of matching windows in the order EnumWindows visits them. The callback
    // always returns TRUE, so every window is visited.
    std::vector<uint32_t> found;
    EnumWindows(
        [](HWND w, LPARAM list) -> BOOL {
            // A 64-byte buffer keeps at most 63 characters of a title, as
            // ALongTitleIsCutWhenReadButStillMatches checks. strncmp over 5 bytes makes the match
            // a case-sensitive prefix test.
            char title[64];
            GetWindowText(w, title, sizeof title);
            if (std::strncmp(title, "wbsrv", 5) == 0)
                reinterpret_cast<std::vector<uint32_t> *>(list)->push_back(win16::XidFromWindow(w));
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

TEST_F(Lookup, OnlyTheFirstOfTwoServersReceives) {
    StandIn older("wbsrv older", windir_.path(), "older");
    ASSERT_TRUE(older.ready());
    StandIn newer("wbsrv newer", windir_.path(), "newer");
    ASSERT_TRUE(newer.ready());
    std::vector<uint32_t> order = MatchingInEnumOrder();
    ASSERT_EQ(order.size(), 2u);
    // Topmost first: the window mapped last lies on top.
    EXPECT_EQ(order.front(), newer.window());
    // With -e the server is expected to receive wParam 2.
    ASSERT_EQ(RunTool(ROLLFILE_PATH, "rollfile", {"-e"}, windir_.path()).status, 0);
    EXPECT_EQ(newer.Received(), std::vector<std::string>{MessageLine(kWmCycleLogs, 2, 0)});
    // Received gives the older server's lines before its own marker, so an empty result means
    // nothing reached it.
    EXPECT_EQ(older.Received(), std::vector<std::string>{});
}

TEST_F(Lookup, TitlesThatOnlyLookAlikeNeverMatch) {
    // Each title misses "wbsrv" as a prefix: it is too short, differs in case, starts with a space
    // or is empty.
    const std::vector<std::string> titles = {"wbsr", "WBSRV server", "Wbsrv", "", " wbsrv", "wbs"};
    std::vector<std::unique_ptr<StandIn>> servers;
    for (size_t i = 0; i < titles.size(); ++i) {
        servers.push_back(std::make_unique<StandIn>(titles[i], windir_.path(), "s" + std::to_string(i)));
        ASSERT_TRUE(servers.back()->ready()) << titles[i];
    }
    RunResult r = RunTool(ROLLFILE_PATH, "rollfile", {}, windir_.path());
    EXPECT_EQ(r.status, 255);
    // rfind at position 0 only tests that stdout begins with this line; anything printed after it
    // is not checked.
    EXPECT_EQ(r.out.rfind("It doesn't appear that the Web server 'wbsrv' is running.\n", 0), 0u);
    for (size_t i = 0; i < titles.size(); ++i)
        EXPECT_EQ(servers[i]->Received(), std::vector<std::string>{}) << "title '" << titles[i] << "'";
}

TEST_F(Lookup, ALongTitleIsCutWhenReadButStillMatches) {
    // 95 characters long: the 63 characters read back still begin with "wbsrv". With -ae the
    // expected wParam is 3.
    const std::string title = "wbsrv" + std::string(90, 'x');
    StandIn server(title, windir_.path(), "server");
    ASSERT_TRUE(server.ready());
    char buffer[64];
    EXPECT_EQ(GetWindowText(win16::WindowFromXid(server.window()), buffer, sizeof buffer), 63);
    EXPECT_EQ(std::string(buffer), title.substr(0, 63));
    ASSERT_EQ(RunTool(ROLLFILE_PATH, "rollfile", {"-ae"}, windir_.path()).status, 0);
    EXPECT_EQ(server.Received(), std::vector<std::string>{MessageLine(kWmCycleLogs, 3, 0)});
}

// Returns the decimal window ids xdotool prints, reading until fscanf fails. If popen fails the
// set is empty, and xdotool's stderr is discarded.
std::set<uint32_t> XdotoolMatches() {
    std::set<uint32_t> ids;
    FILE *p = popen("xdotool search --name '^wbsrv' 2>/dev/null", "r");
    if (!p) return ids;
    for (unsigned long id; std::fscanf(p, "%lu", &id) == 1;) ids.insert(uint32_t(id));
    pclose(p);
    return ids;
}

// xdotool compares names without regard to case, so every title here is in
// lower case; beyond that both must agree on which windows are servers.
TEST_F(Lookup, XdotoolAgreesWithEnumWindows) {
    // Only "wbsrv one", the long title and the xterm's "wbsrv term" start with "wbsrv". "web
    // wbsrv" fails the ^ anchor as well, which gives 3 expected matches.
    const std::vector<std::string> titles = {"wbsrv one", "wbsr", "", "web wbsrv",
                                             "wbsrv" + std::string(80, 'y')};
    std::vector<std::unique_ptr<StandIn>> servers;
    for (size_t i = 0; i < titles.size(); ++i) {
        servers.push_back(std::make_unique<StandIn>(titles[i], windir_.path(), "s" + std::to_string(i)));
        ASSERT_TRUE(servers.back()->ready());
    }
    pid_t xterm = Spawn({"xterm", "-T", "wbsrv term", "-e", "sleep", "60"});
    ASSERT_GT(xterm, 0);
    std::vector<uint32_t> ours;
    for (int i = 0; i < 400 && ours.size() < 3; ++i) {
        ours = MatchingInEnumOrder();
        if (ours.size() < 3) std::this_thread::sleep_for(25ms);
    }
    // xdotool runs before the xterm is killed, so its window is still present for both searches.
    std::set<uint32_t> theirs = XdotoolMatches();
    kill(xterm, SIGTERM);
    WaitForExit(xterm, 5s);
    EXPECT_EQ(ours.size(), 3u);
    // Compared as sets because only which windows match must agree, not their order.
    EXPECT_EQ(std::set<uint32_t>(ours.begin(), ours.end()), theirs);
}

}  // namespace
}  // namespace servertools_test
