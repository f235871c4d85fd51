// The info window: its uptime line, where it opens and how big, the three
// lines it paints (the task count read again at each paint), and the
// check mark of "Info..." that follows its life.
#include "fixture.h"

#include <QWidget>

#include "win16/gdi.h"
#include "user/qt.h"

namespace {

// Each test gets a main window made from an empty TIKORA.INI and an uptime that reads `ticks`.
// TearDown clears InfoWindow so that no handle carries over to the next test.
class InfoTest : public SchedulerTest {
protected:
    void SetUp() override {
        SchedulerTest::SetUp();
        // The lambda reads the member on every call, so a test changes the uptime just by
        // assigning `ticks`.
        SetTickSource([this] { return ticks; });
        WriteFile("TIKORA.INI", "");
        main = CreateMainWindow(reinterpret_cast<HINSTANCE>(0x5000));
        ASSERT_TRUE(main);
    }
    void TearDown() override {
        if (main && IsWindow(main)) DestroyWindow(main);
        Drain();
        InfoWindow = nullptr;
        SetTickSource(nullptr);
        SchedulerTest::TearDown();
    }
    // Lets the program's loop run until nothing is waiting (repaints too).
    static void Drain() {
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    }
    bool Checked() {
        // The check mark sits on the main window's system menu; -1 means the item is missing,
        // which fails the test and counts as unchecked.
        UINT state = GetMenuState(GetSystemMenu(main, FALSE), IDM_INFO, MF_BYCOMMAND);
        EXPECT_NE(state, UINT(-1)) << "the main window's menu has Info...";
        return state != UINT(-1) && (state & MF_CHECKED);
    }
    TEXTMETRIC Metrics(HWND w) {
        TEXTMETRIC tm{};
        HDC dc = GetDC(w);
        EXPECT_TRUE(GetTextMetrics(dc, &tm));
        ReleaseDC(w, dc);
        return tm;
    }

    uint64_t ticks = 0;  // milliseconds since boot, as the info window sees them
    HWND main = nullptr;
};

// Milliseconds become whole days, hours and minutes; seconds are dropped, and each field is at
// least two wide but never cut. For 0xFFFFFFFF: 4294967 s, minus 49 days (4233600 s) leaves 61367
// s, which is 17 h with 167 s left, shown as 2 minutes.
TEST(FormatUptime, DaysHoursMinutesOfTheTickCount) {
    struct Row {
        const char *name;
        uint64_t ticks;
        const char *line;
    } rows[] = {
        {"just started", 0, "Up  0 day(s),  0 hour(s) and  0 minute(s)."},
        {"seconds are not shown", 59999, "Up  0 day(s),  0 hour(s) and  0 minute(s)."},
        {"a day, an hour, a minute and a second", (86400 + 3600 + 60 + 1) * 1000u,
         "Up  1 day(s),  1 hour(s) and  1 minute(s)."},
        {"two digits each", ((10 * 24 + 23) * 3600 + 59 * 60 + 59) * 1000u,
         "Up 10 day(s), 23 hour(s) and 59 minute(s)."},
        {"the last tick a 32-bit count has", 0xFFFFFFFFu, "Up 49 day(s), 17 hour(s) and  2 minute(s)."},
        {"past 32 bits: no wrap", 0x100000000ULL + 60000, "Up 49 day(s), 17 hour(s) and  3 minute(s)."},
        {"100 days: three digits", 100ULL * 86400 * 1000 + 61000, "Up 100 day(s),  0 hour(s) and  1 minute(s)."},
        {"ten years", 3653ULL * 86400 * 1000, "Up 3653 day(s),  0 hour(s) and  0 minute(s)."},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The row is captured by reference; that is enough because FormatUptime is called before
        // the loop moves on. The source is reset after the loop.
        SetTickSource([&] { return row.ticks; });
        EXPECT_STREQ(FormatUptime(), row.line);
    }
    SetTickSource(nullptr);
}

TEST_F(InfoTest, OpensCheckedTimedAndSizedToItsText) {
    ticks = (2 * 3600 + 5 * 60) * 1000;
    HWND info = CreateInfoWindow(main);
    ASSERT_TRUE(info);
    EXPECT_TRUE(Checked());
    EXPECT_EQ(GetParent(info), main);
    EXPECT_TRUE(IsWindowVisible(info));
    char caption[64] = {};
    GetWindowText(info, caption, sizeof caption);
    EXPECT_STREQ(caption, "Tikora Info");

    TEXTMETRIC tm = Metrics(info);
    RECT client{};
    ASSERT_TRUE(GetClientRect(info, &client));
    // The client area is 52 average characters wide and three lines high, each line being tmHeight
    // plus the external leading.
    EXPECT_EQ(client.right, 52 * tm.tmAveCharWidth);
    EXPECT_EQ(client.bottom, 3 * (tm.tmHeight + tm.tmExternalLeading));
    QWidget *widget = win16::qt::WidgetOf(info);
    ASSERT_TRUE(widget);
    EXPECT_EQ(widget->frameGeometry().topLeft(), QPoint(20, 30)) << "the frame's top-left on the screen";

    // Shown and painted before CreateInfoWindow returns.
    EXPECT_EQ(LastInfoText(), "Wed Dec 16 08:00:00 2026\n"
                              "Up  0 day(s),  2 hour(s) and  5 minute(s).\n"
                              " 0 task(s) in TIKORA.INI.");
    // KillTimer succeeds only if timer 4 exists, so this both checks and stops the info window's
    // timer.
    EXPECT_TRUE(KillTimer(info, 4)) << "timer 4 was running";
}

TEST_F(InfoTest, EachPaintReadsTimeUptimeAndTaskCountAfresh) {
    HWND info = CreateInfoWindow(main);
    ASSERT_TRUE(info);
    Drain();
    QImage before = win16::qt::SurfaceOf(info)->copy();

    TaskCount = 12;
    ticks = 61 * 1000;
    SetTime(2026, 12, 17, 9, 30, 5);
    // The message is sent directly, so the handler runs now; the text still shows the old paint
    // until Drain lets the repaint happen.
    SendMessage(info, WM_TIMER, 4, 0);
    EXPECT_EQ(LastInfoText().substr(0, 3), "Wed") << "the timer only invalidates; the loop repaints";
    Drain();
    EXPECT_EQ(LastInfoText(), "Thu Dec 17 09:30:05 2026\n"
                              "Up  0 day(s),  0 hour(s) and  1 minute(s).\n"
                              "12 task(s) in TIKORA.INI.");
    const QImage &after = *win16::qt::SurfaceOf(info);
    EXPECT_NE(after, before) << "the new text reached the window";

    // Three lines stacked from the top, each centred in the client area.
    TEXTMETRIC tm = Metrics(info);
    RECT client{};
    GetClientRect(info, &client);
    for (int line = 0; line < 3; ++line) {
        SCOPED_TRACE(line);
        int left = INT_MAX, right = -1;
        // For each band of tmHeight rows the leftmost and rightmost non-white pixels are found;
        // the mask ignores the alpha byte.
        for (int y = line * tm.tmHeight; y < (line + 1) * tm.tmHeight && y < after.height(); ++y)
            for (int x = 0; x < after.width(); ++x)
                if ((after.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_GE(right, 0) << "the line has ink";
        // The middle of the ink must lie within 2 pixels of the centre of the client width.
        EXPECT_NEAR((left + right) / 2.0, client.right / 2.0, 2.0);
    }
}

TEST_F(InfoTest, ClosingEitherWayRemovesTheCheckMark) {
    struct Row {
        const char *name;
        std::function<void(HWND)> close;
    } rows[] = {
        {"the Info... command destroys it", [](HWND w) { DestroyWindow(w); }},
        {"its own Close command", [](HWND w) { SendMessage(w, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        HWND info = CreateInfoWindow(main);
        ASSERT_TRUE(info);
        // Set the way the program keeps it, so the test can see it cleared when the window closes.
        InfoWindow = info;
        ASSERT_TRUE(Checked());
        row.close(info);
        EXPECT_FALSE(IsWindow(info));
        EXPECT_FALSE(Checked());
        EXPECT_EQ(InfoWindow, nullptr) << "the handle is not kept past the window";
    }
}

TEST_F(InfoTest, OpensAgainAfterClosingAlthoughTheClassExists) {
    HWND first = CreateInfoWindow(main);
    ASSERT_TRUE(first);
    DestroyWindow(first);
    TaskCount = 4;
    // Making the window a second time must still work after its class is already registered, and
    // the task count is read again.
    HWND second = CreateInfoWindow(main);
    ASSERT_TRUE(second);
    EXPECT_TRUE(IsWindowVisible(second));
    EXPECT_TRUE(Checked());
    // Only the text after the last newline, the task line, is compared.
    EXPECT_EQ(LastInfoText().substr(LastInfoText().rfind('\n') + 1), " 4 task(s) in TIKORA.INI.");
}

TEST_F(InfoTest, EndsWithTheMainWindow) {
    HWND info = CreateInfoWindow(main);
    ASSERT_TRUE(info);
    InfoWindow = info;
    // Destroying the owner must also destroy the info window and clear InfoWindow.
    DestroyWindow(main);
    main = nullptr;
    EXPECT_FALSE(IsWindow(info)) << "owned: it goes with its owner";
    EXPECT_EQ(InfoWindow, nullptr);
}

}  // namespace
