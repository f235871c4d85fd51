// Without any X display every desktop call answers empty, 0 or false.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tempdir.h"
#include "win16/desktop.h"
#include "win16/user.h"
#include "win16/x11.h"

namespace {

namespace desktop = win16::desktop;
namespace x11 = win16::x11;

// Each test starts with neither display variable set, so no X server or Wayland compositor can be
// reached from this process.
class NoDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }
    testsupport::TempWindowsDir windir_{"desktop"};
};

TEST_F(NoDisplay, EverythingAnswersEmpty) {
    EXPECT_FALSE(x11::Available());
    EXPECT_TRUE(x11::TopLevelWindows().empty());
    EXPECT_TRUE(desktop::Windows().empty());
    EXPECT_EQ(desktop::WindowTitle(0x200001), "");
    EXPECT_EQ(desktop::WindowOwner(0x200001), 0);
    EXPECT_FALSE(desktop::PostToWindow(0x200001, WM_CLOSE, 1, 0));
    // Watching with no display leaves nothing to poll and no notices to take.
    desktop::StartWatching();
    EXPECT_TRUE(desktop::Descriptors().empty());
    EXPECT_TRUE(desktop::TakeNotices().empty());
    // Only checked to return; its answer is not looked at.
    desktop::ApplyShowCode(0x200001, SW_SHOWMAXIMIZED);
    // Disconnecting with no connection still leaves Available false.
    x11::Disconnect();
    EXPECT_FALSE(x11::Available());
}

TEST_F(NoDisplay, ConsoleUserCallsFindNothing) {
    int calls = 0;
    // The callback counts each window it is handed through the int behind LPARAM; with none,
    // EnumWindows still answers TRUE.
    EXPECT_TRUE(EnumWindows([](HWND, LPARAM n) -> BOOL { return ++*reinterpret_cast<int *>(n), TRUE; },
                            reinterpret_cast<LPARAM>(&calls)));
    EXPECT_EQ(calls, 0);
    // The buffer starts non-empty, so the check below shows an empty string was written rather
    // than left alone.
    char buffer[8] = "junk";
    EXPECT_EQ(GetWindowText(win16::WindowFromXid(0x200001), buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_FALSE(PostMessage(win16::WindowFromXid(0x200001), WM_CLOSE, 1, 0));
}

}  // namespace
