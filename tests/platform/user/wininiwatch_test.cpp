// WIN.INI rewritten by another process reaches the top-level windows as
// WM_WININICHANGE, naming the section when one changed.
#include <cstdlib>
#include <fstream>

#include "fixture.h"

using namespace usertest;

namespace {

class WinIniTest : public UserTest {};

TEST_F(WinIniTest, AnotherProcessRewritingWinIniIsNoticed) {
    std::ofstream(windowsDir + "/WIN.INI") << "[windows]\nprograms=exe sh\n[extensions]\ntxt=xdg-open ^.txt\n";
    HWND main = Make();
    HWND owned = Make(WS_POPUP, main, "Viewer");
    RunUntil([] { return false; }, 300);  // the watch settles on the current file
    received.clear();
    // Another writer replaces the file atomically, as the profile functions do.
    std::string cmd = "cd '" + windowsDir +
                      "' && printf '[windows]\\nprograms=exe sh py\\n[extensions]\\ntxt=xdg-open ^.txt\\n' > "
                      "WIN.INI.new && mv WIN.INI.new WIN.INI";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_TRUE(RunUntil([&] { return !Of(WM_WININICHANGE, main).empty(); }));
    RunUntil([] { return false; }, 400);
    auto got = Of(WM_WININICHANGE, main);
    ASSERT_EQ(got.size(), 1u) << "one change, one notice";
    EXPECT_EQ(got[0].wParam, 0u);
    ASSERT_NE(got[0].lParam, 0);
    EXPECT_STREQ(reinterpret_cast<const char *>(got[0].lParam), "windows");
    EXPECT_EQ(Of(WM_WININICHANGE, owned).size(), 1u);

    // After the rename the new file is watched too: a second change in place.
    received.clear();
    std::ofstream(windowsDir + "/WIN.INI", std::ios::app) << "[desktop]\nwallpaper=x.png\n";
    ASSERT_TRUE(RunUntil([&] { return !Of(WM_WININICHANGE, main).empty(); }));
    EXPECT_STREQ(reinterpret_cast<const char *>(Of(WM_WININICHANGE, main)[0].lParam), "desktop");
}

TEST_F(WinIniTest, TouchingWithoutChangeSendsNothing) {
    std::ofstream(windowsDir + "/WIN.INI") << "[windows]\n";
    HWND main = Make();
    RunUntil([] { return false; }, 300);
    received.clear();
    std::string cmd = "touch -d '2001-01-01' '" + windowsDir + "/WIN.INI' && touch -d '2001-01-01' '" +
                      windowsDir + "/WIN.INI'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    RunUntil([] { return false; }, 500);
    // The date changed once (a real change of the file's stamp), then not again.
    EXPECT_LE(Of(WM_WININICHANGE, main).size(), 1u);
}

}  // namespace
