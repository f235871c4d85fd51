// Without any X display every desktop call answers empty, 0 or false.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tempdir.h"
#include "win16/desktop.h"
#include "win16/user.h"

namespace {

namespace desktop = win16::desktop;

class NoDisplay : public ::testing::Test {
protected:
    void SetUp() override { unsetenv("DISPLAY"); }
    testsupport::TempWindowsDir windir_{"desktop"};
};

TEST_F(NoDisplay, EverythingAnswersEmpty) {
    EXPECT_FALSE(desktop::Available());
    EXPECT_TRUE(desktop::TopLevelWindows().empty());
    EXPECT_EQ(desktop::WindowTitle(0x200001), "");
    EXPECT_EQ(desktop::WindowOwner(0x200001), 0);
    EXPECT_FALSE(desktop::PostToWindow(0x200001, WM_CLOSE, 1, 0));
    EXPECT_EQ(desktop::StartWatching(), -1);
    EXPECT_TRUE(desktop::TakeNotices().empty());
    desktop::ApplyShowCode(0x200001, SW_SHOWMAXIMIZED);
    desktop::Disconnect();
    EXPECT_FALSE(desktop::Available());
}

TEST_F(NoDisplay, ConsoleUserCallsFindNothing) {
    int calls = 0;
    EXPECT_TRUE(EnumWindows([](HWND, LPARAM n) -> BOOL { return ++*reinterpret_cast<int *>(n), TRUE; },
                            reinterpret_cast<LPARAM>(&calls)));
    EXPECT_EQ(calls, 0);
    char buffer[8] = "junk";
    EXPECT_EQ(GetWindowText(win16::WindowFromXid(0x200001), buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_FALSE(PostMessage(win16::WindowFromXid(0x200001), WM_CLOSE, 1, 0));
}

}  // namespace
