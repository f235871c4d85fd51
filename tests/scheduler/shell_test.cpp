/*
 * Drives the scheduler's main window through the win16 test layer and checks what each step shows
 * the user: message boxes, system-menu items, timers, help requests, the log and the INI file.
 * Each test starts the window with an INI text through the fixture's Start, sends it messages as
 * the system would, and reads the globals, captured boxes and log lines that result. Timer 1 is
 * the minute scan and timer 2 the flash step. Tests that switch a shared setting, such as the
 * timer limit or the closing-for-system flag, switch it back before any assertion can stop them.
 */
#include <signal.h>
#include <unistd.h>

#include "fixture.h"
#include "win16/testing.h"

namespace {

class ShellTest : public MainWindowTest {
protected:
    // Starts the window with the given INI text and returns the fixture's handle, so a test can
    // write w = Start(...) or simply Start().
    HWND Start(const std::string &ini = "") {
        MainWindowTest::Start(ini);
        return w;
    }
    // The zeroed buffer makes a missing item read as an empty string.
    std::string MenuText(HMENU menu, UINT id) {
        char buffer[64] = {};
        GetMenuString(menu, id, buffer, sizeof buffer, MF_BYCOMMAND);
        return buffer;
    }
};

TEST_F(ShellTest, ASecondInstanceIsRefused) {
    // A non-null previous-instance handle means another copy is running; WinMain must return 0
    // after one hand-icon box, with no window and no log entry.
    int r = WinMain(instance, reinterpret_cast<HINSTANCE>(0x4000), nullptr, SW_SHOWNORMAL);
    EXPECT_EQ(r, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "You can only run one Tikora at a time.");
    EXPECT_EQ(boxes[0].caption, "Tikora");
    EXPECT_EQ(boxes[0].style, UINT(MB_ICONHAND));
    EXPECT_EQ(MainWindow, nullptr) << "nothing is created";
    EXPECT_EQ(ReadFile("tikora.log"), "");
}

TEST_F(ShellTest, CreationReadsSettingsLogsThenLoadsTasks) {
    ErrorLevel = 0;
    // The expected log order shows the settings read first, then the start entry, then the tasks
    // loaded; with ErrorLevel 0 the bogus task also gets a box.
    Start("[Options]\nErrorLevel=0\n[Tasks]\nBogus=zz\nGood=0xfff,0x08,10:00,00,0,7,0,true\n");
    ASSERT_TRUE(w);
    EXPECT_EQ(MainWindow, w);
    EXPECT_EQ(LogMessages(),
              (std::vector<std::string>{"* Tikora started. *", "Ignoring bogus task Bogus."}));
    ASSERT_TRUE(CurrentTasks);
    EXPECT_EQ(TaskCount, 1);
    EXPECT_EQ(FlashFlag, 0);
    // One box in all means no "disabled" notice was shown.
    ASSERT_EQ(boxes.size(), 1u) << "only the bogus task; scheduling is enabled";
}

TEST_F(ShellTest, DisabledAtStartSaysSoAndOffersEnable) {
    Start("[Options]\nEnable=0\n");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Tikora is currently disabled.");
    EXPECT_EQ(boxes[0].caption, "Tikora");
    EXPECT_EQ(boxes[0].style, UINT(MB_ICONINFORMATION));
    // While disabled, the menu offers Enable, and the Disable item is gone: GetMenuState returns
    // -1 for an id it cannot find.
    HMENU menu = GetSystemMenu(w, FALSE);
    EXPECT_EQ(MenuText(menu, IDM_ENABLE), "Enable Tikora");
    EXPECT_EQ(GetMenuState(menu, IDM_DISABLE, MF_BYCOMMAND), UINT(-1));
}

TEST_F(ShellTest, TheVersionIsReadAtCreation) {
    // Set to "3.0", the version gives IsWin31 0; left unset, it gives 10.
    for (auto [version, minor] : {std::pair{"3.0", 0}, std::pair{"", 10}}) {
        SCOPED_TRACE(version);
        if (*version) setenv("WIN16_VERSION", version, 1);
        else unsetenv("WIN16_VERSION");
        Start();
        EXPECT_EQ(IsWin31, minor);
        // Each round destroys its window so the next Start creates a new one that reads the
        // version again.
        DestroyWindow(w);
    }
    unsetenv("WIN16_VERSION");
}

TEST_F(ShellTest, HelpIsChosenLastAtCreationAndLetGoFirstAtTheEnd) {
    // Both help files are removed so that no help is usable; its box comes after the disabled
    // notice, which shows that help is chosen last.
    std::remove(Path("TIKORA31.HLP").c_str());
    std::remove(Path("TIKORA30.HLP").c_str());
    win16::test::ClearHelpRequests();
    Start("[Options]\nEnable=0\n");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Tikora is currently disabled.");
    EXPECT_EQ(boxes[1].text, "No usable help available for you. Sorry.");
    EXPECT_EQ(boxes[1].style, UINT(MB_ICONEXCLAMATION));
    EXPECT_EQ(HelpFileName, "");
    // The log is cleared so that only the entry written by the destruction is left to check.
    std::remove(Path("tikora.log").c_str());
    DestroyWindow(w);
    std::vector<win16::test::HelpRequest> calls = win16::test::HelpRequests();
    ASSERT_EQ(calls.size(), 1u);
    // On destruction the quit request goes to TIKORA31.HLP although HelpFileName is empty.
    EXPECT_EQ(calls[0].file, "TIKORA31.HLP");
    EXPECT_EQ(calls[0].command, UINT(HELP_QUIT));
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"* Tikora terminated. *"});
}

TEST_F(ShellTest, HelpItemsReachTheHelpEngine) {
    Start();
    // The fixture's directory holds a usable TIKORA31.HLP, so it is chosen.
    ASSERT_EQ(HelpFileName, "TIKORA31.HLP");
    const std::pair<UINT, const char *> keys[] = {{IDM_HELP_ADDING, "Adding tasks"},
                                                  {IDM_HELP_META, "Meta tasks"},
                                                  {IDM_HELP_OPTIONS, "Options"},
                                                  {IDM_HELP_LOGGING, "Logging"}};
    for (auto [id, key] : keys) {
        SCOPED_TRACE(key);
        win16::test::ClearHelpRequests();
        // Each topic item returns 0 and makes exactly one HELP_KEY request with its key.
        EXPECT_EQ(SendMessage(w, WM_SYSCOMMAND, id, 0), 0);
        std::vector<win16::test::HelpRequest> calls = win16::test::HelpRequests();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].command, UINT(HELP_KEY));
        EXPECT_EQ(calls[0].key, key);
        EXPECT_EQ(calls[0].file, "TIKORA31.HLP");
    }
    win16::test::ClearHelpRequests();
    SendMessage(w, WM_SYSCOMMAND, IDM_HELP, 0);
    SendMessage(w, WM_SYSCOMMAND, IDM_HELPONHELP, 0);
    std::vector<win16::test::HelpRequest> calls = win16::test::HelpRequests();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].command, UINT(HELP_INDEX));
    EXPECT_EQ(calls[1].command, UINT(HELP_HELPONHELP));
    // Help on help is asked with an empty file name.
    EXPECT_EQ(calls[1].file, "");
    EXPECT_TRUE(win16::test::CurrentHelp().visible);
}

TEST_F(ShellTest, OptionsAndAboutItemsRunTheirDialogs) {
    Start();
    for (auto [id, caption] : {std::pair{UINT(IDM_OPTIONS), "Tikora Options"},
                               std::pair{UINT(IDM_ABOUT), "About Tikora"}}) {
        SCOPED_TRACE(caption);
        std::string seen;
        // The hook runs while the dialog is modal; clicking OK ends it, so the SendMessage below
        // can return.
        win16::test::OnDialogShown([&](HWND dialog) {
            char text[64] = {};
            GetWindowText(dialog, text, sizeof text);
            seen = text;
            win16::test::ClickDlgItem(dialog, IDOK);
        });
        EXPECT_EQ(SendMessage(w, WM_SYSCOMMAND, id, 0), 0);
        EXPECT_EQ(seen, caption);
    }
}

TEST_F(ShellTest, InfoItemOpensAndClosesTheInfoWindow) {
    Start();
    // The Info item toggles: the first send opens the window and checks the item, the second
    // destroys that window, and the third opens a new one.
    SendMessage(w, WM_SYSCOMMAND, IDM_INFO, 0);
    ASSERT_TRUE(InfoWindow);
    EXPECT_TRUE(SystemMenuItemChecked(w, IDM_INFO));
    HWND first = InfoWindow;
    SendMessage(w, WM_SYSCOMMAND, IDM_INFO, 0);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_FALSE(SystemMenuItemChecked(w, IDM_INFO));
    SendMessage(w, WM_SYSCOMMAND, IDM_INFO, 0);
    EXPECT_TRUE(IsWindow(InfoWindow)) << "opens again";
}

TEST_F(ShellTest, TheIconNeverOpens) {
    Start();
    // Answering 0 to WM_QUERYOPEN keeps the window an icon.
    EXPECT_EQ(SendMessage(w, WM_QUERYOPEN, 0, 0), 0);
}

// The system menu: the standard items of an icon, then the program's.
TEST_F(ShellTest, SystemMenuStructureAndIds) {
    Start();
    HMENU menu = GetSystemMenu(w, FALSE);
    int count = GetMenuItemCount(menu);
    ASSERT_GE(count, 10);
    // Counting back from the end means the test does not depend on how many standard items the
    // layer puts above the program's 10.
    int first = count - 10;  // where the program's items begin
    struct Item {
        UINT id;  // 0: separator; UINT(-1): popup
        const char *text;
    };
    const Item items[] = {{0, ""},        {113, "Disable Tikora"}, {0, ""},
                          {100, "&Tasks..."}, {101, "&Options..."},  {UINT(-1), "Logging"},
                          {0, ""},        {115, "Info..."},        {103, "&About..."},
                          {UINT(-1), "&Help"}};
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        UINT state = GetMenuState(menu, UINT(first + i), MF_BYPOSITION);
        if (items[i].id == 0) {
            EXPECT_TRUE(state & MF_SEPARATOR);
            continue;
        }
        char text[64] = {};
        GetMenuString(menu, UINT(first + i), text, sizeof text, MF_BYPOSITION);
        EXPECT_STREQ(text, items[i].text);
        if (items[i].id != UINT(-1)) EXPECT_EQ(GetMenuItemID(menu, first + i), items[i].id);
    }
    // Position 5 of the program's items is the Logging popup.
    HMENU logging = GetSubMenu(menu, first + 5);
    ASSERT_TRUE(logging);
    ASSERT_EQ(GetMenuItemCount(logging), 3);
    EXPECT_EQ(GetMenuItemID(logging, 0), 110u);
    EXPECT_EQ(GetMenuItemID(logging, 1), 111u);
    EXPECT_EQ(GetMenuItemID(logging, 2), 112u);
    EXPECT_EQ(MenuText(logging, 110), "View");
    EXPECT_EQ(MenuText(logging, 111), "Print...");
    EXPECT_EQ(MenuText(logging, 112), "Purge");
    HMENU help = GetSubMenu(menu, first + 9);
    ASSERT_TRUE(help);
    const Item helpItems[] = {{102, "He&lp..."},     {0, ""},
                              {117, "&Adding tasks"}, {118, "&Meta tasks"},
                              {119, "O&ptions"},      {120, "Lo&gging"},
                              {0, ""},                {116, "Help &on help..."}};
    ASSERT_EQ(GetMenuItemCount(help), 8);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(helpItems[i].text);
        if (helpItems[i].id == 0) {
            EXPECT_TRUE(GetMenuState(help, UINT(i), MF_BYPOSITION) & MF_SEPARATOR);
        } else {
            EXPECT_EQ(GetMenuItemID(help, i), helpItems[i].id);
            EXPECT_EQ(MenuText(help, helpItems[i].id), helpItems[i].text);
        }
    }
    // Logging is on by default, so the three log items are enabled.
    for (UINT id : {110u, 111u, 112u})
        EXPECT_FALSE(GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED);
    // The standard items are still there above the program's.
    EXPECT_NE(GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND), UINT(-1));
}

TEST_F(ShellTest, LoggingOffGraysTheLogItems) {
    Start("[Options]\nLogging=0\n");
    HMENU menu = GetSystemMenu(w, FALSE);
    for (UINT id : {110u, 111u, 112u}) EXPECT_TRUE(GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_EQ(ReadFile("tikora.log"), "");
}

TEST_F(ShellTest, DisableAndEnableWriteAtOnceSwapTheItemAndLog) {
    for (int16_t logging : {1, 0}) {
        SCOPED_TRACE(logging);
        // Both rounds run, with logging on and with logging off; the switching must work in each.
        Start(FormatText("[Options]\nLogging=%d\n", logging));
        std::remove(Path("tikora.log").c_str());
        HMENU menu = GetSystemMenu(w, FALSE);
        EXPECT_EQ(SendMessage(w, WM_SYSCOMMAND, IDM_DISABLE, 0), 0);
        EXPECT_EQ(Enable, 0);
        // Option reads the INI, so the new value must already be written when the command returns.
        EXPECT_EQ(Option("Enable"), "0");
        EXPECT_EQ(MenuText(menu, IDM_ENABLE), "Enable Tikora");
        EXPECT_EQ(GetMenuState(menu, IDM_DISABLE, MF_BYCOMMAND), UINT(-1));
        SendMessage(w, WM_SYSCOMMAND, IDM_ENABLE, 0);
        EXPECT_EQ(Enable, 1);
        EXPECT_EQ(Option("Enable"), "1");
        EXPECT_EQ(MenuText(menu, IDM_DISABLE), "Disable Tikora");
        const std::vector<std::string> expected{"* Tikora disabled. *", "* Tikora enabled. *"};
        // The two entries appear only when logging is on.
        EXPECT_EQ(LogMessages(), logging ? expected : std::vector<std::string>{});
        DestroyWindow(w);
    }
}

TEST_F(ShellTest, ScanTimerRunsOnlyWhenEnabledAndNotBusy) {
    // The window starts at 07:59, so that minute is stored as the previous minute.
    SetTime(2026, 12, 16, 7, 59);
    Start("[Tasks]\n#message=0xfff,0x08,08:01,00,0,7,0,Lunch\nAfter=0xfff,0x08,08:02,00,0,7,0,true\n");
    SetTime(2026, 12, 16, 8, 0);
    SendMessage(w, WM_SYSCOMMAND, IDM_DISABLE, 0);
    // While disabled, timer 1 leaves PreviousMinute at 07:59 and scans nothing.
    SendMessage(w, WM_TIMER, 1, 0);
    EXPECT_EQ(PreviousMinute, 7 * 60 + 59) << "disabled: the timer does nothing at all";
    SendMessage(w, WM_SYSCOMMAND, IDM_ENABLE, 0);
    SendMessage(w, WM_TIMER, 1, 0);
    EXPECT_EQ(PreviousMinute, 8 * 60);

    // The 08:01 scan waits in the message box while the timer fires twice.
    SetTime(2026, 12, 16, 8, 1);
    int16_t minuteInside = -2;
    // The meta task's box is shown inside the 08:01 scan; while it waits, ScanBusy is 1 and both
    // timer firings at 08:02 must be skipped, so PreviousMinute stays at 08:01.
    win16::SetMessageBoxHook([&](HWND, const std::string &text, const std::string &, UINT) {
        boxes.push_back({text, "", 0});
        EXPECT_EQ(ScanBusy, 1);
        SetTime(2026, 12, 16, 8, 2);
        SendMessage(w, WM_TIMER, 1, 0);
        SendMessage(w, WM_TIMER, 1, 0);
        minuteInside = PreviousMinute;
        return IDOK;
    });
    std::remove(Path("tikora.log").c_str());
    SendMessage(w, WM_TIMER, 1, 0);
    EXPECT_EQ(boxes.size(), 1u) << "no second scan inside the first";
    EXPECT_EQ(minuteInside, 8 * 60 + 1);
    EXPECT_EQ(ScanBusy, 0);
    // The log holds only the meta task; the task due at 08:02 has not started yet.
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"Just did a meta task message box."});

    // The next scan covers the minute the busy flag skipped.
    SendMessage(w, WM_TIMER, 1, 0);
    EXPECT_EQ(LogMessages(), (std::vector<std::string>{"Just did a meta task message box.",
                                                       "Task `After' successfully started."}));
}

TEST_F(ShellTest, FlashTimerFlashesWhileTheFlagIsUpAndNotOff) {
    Start();
    // Timer 2 is the flash step.
    SendMessage(w, WM_TIMER, 2, 0);
    EXPECT_FALSE(win16::IsFlashed(w)) << "no flag, no flash";
    // At the fixture's error level the report raises FlashFlag instead of showing a box.
    ReportError("soft", MB_ICONEXCLAMATION);
    ASSERT_EQ(FlashFlag, 1);
    SendMessage(w, WM_TIMER, 2, 0);
    EXPECT_TRUE(win16::IsFlashed(w));
    SendMessage(w, WM_TIMER, 2, 0);
    EXPECT_FALSE(win16::IsFlashed(w)) << "the highlight toggles";
    SendMessage(w, WM_TIMER, 2, 0);
    EXPECT_TRUE(win16::IsFlashed(w));

    // Activating the program or clicking its frame lowers the flag and removes the highlight, and
    // a later flash step brings it back no more.
    for (UINT msg : {UINT(WM_ACTIVATEAPP), UINT(WM_NCLBUTTONDOWN)}) {
        FlashFlag = 1;
        SendMessage(w, WM_TIMER, 2, 0);
        SendMessage(w, msg, 1, 0);
        EXPECT_EQ(FlashFlag, 0);
        EXPECT_FALSE(win16::IsFlashed(w));
        SendMessage(w, WM_TIMER, 2, 0);
        EXPECT_FALSE(win16::IsFlashed(w));
    }

    // ErrorLevel 2 switches errors off, so a raised flag no longer flashes.
    ErrorLevel = 2;
    FlashFlag = 1;
    SendMessage(w, WM_TIMER, 2, 0);
    EXPECT_FALSE(win16::IsFlashed(w)) << "errors off: never flashes";
}

// Nothing flashes, nothing ticks: the one-second step runs only while the
// flag is up, and the icon flashes as before.
TEST_F(ShellTest, TheFlashStepRunsOnlyWhileTheFlagIsUp) {
    for (UINT lower : {UINT(WM_ACTIVATEAPP), UINT(WM_NCLBUTTONDOWN)}) {
        SCOPED_TRACE(lower);
        ErrorLevel = 1;
        Start();
        // StartMainWindow returns 1 when its timers are set; TimerInterval gives -1 for a timer
        // that is not running.
        ASSERT_EQ(StartMainWindow(w), 1);
        EXPECT_EQ(win16::TimerInterval(w, 2), -1) << "ticks while nothing flashes";
        ReportError("soft", MB_ICONEXCLAMATION);
        // A soft report starts the step at 1000 ms.
        EXPECT_EQ(win16::TimerInterval(w, 2), 1000);
        SendMessage(w, WM_TIMER, 2, 0);
        EXPECT_TRUE(win16::IsFlashed(w));
        SendMessage(w, lower, 1, 0);
        EXPECT_EQ(win16::TimerInterval(w, 2), -1) << "still ticks once the flag is down";
        EXPECT_FALSE(win16::IsFlashed(w));
        // A loud report shows a box and raises no flag.
        ErrorLevel = 0;
        ReportError("loud", MB_ICONEXCLAMATION);
        EXPECT_EQ(win16::TimerInterval(w, 2), -1);
        // Errors switched off while the icon flashes: the step stops, the
        // flag stays up.
        ErrorLevel = 1;
        ReportError("soft", MB_ICONEXCLAMATION);
        ErrorLevel = 2;
        SendMessage(w, WM_TIMER, 2, 0);
        EXPECT_EQ(win16::TimerInterval(w, 2), -1) << "ticks while errors are off";
        EXPECT_EQ(FlashFlag, 1);
        DestroyWindow(w);
    }
}

// The start's minute counts as scanned: the first scan starts what fell
// due after it, the start minute itself starts nothing.
TEST_F(ShellTest, TheFirstScanStartsWhatFellDueAfterTheStartMinute) {
    // The start minute is 00:31, so AtStart, due at 00:31, must not start, while Next, due at
    // 00:32, starts on the first scan.
    SetTime(2026, 12, 16, 0, 31, 20);
    Start("[Tasks]\nAtStart=0xfff,0x7f,00:31,00,2,7,0,true\nNext=0xfff,0x7f,00:32,00,2,7,0,true\n");
    std::remove(Path("tikora.log").c_str());
    SetTime(2026, 12, 16, 0, 32, 0);
    SendMessage(w, WM_TIMER, 1, 0);
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"Task `Next' successfully started."});
}

// The first scan catches up what was missed while no scheduler ran, up to
// the start; what fell due after the start is its own, and nothing starts
// twice.
TEST_F(ShellTest, TheFirstScanCatchesUpToTheStartAndStartsTheRest) {
    SetTime(2026, 12, 15, 20, 0);
    // The last scan is recorded as 20:00 the evening before, so with CatchUp=1 the 07:00 task fell
    // due while nothing ran.
    RecordLastScan(now);
    SetTime(2026, 12, 16, 8, 15, 10);
    Start("[Options]\nCatchUp=1\n[Tasks]\nMissed=0xfff,0x7f,07:00,00,2,7,0,sleep 3\n"
          "Next=0xfff,0x7f,08:16,00,2,7,0,sleep 3\n");
    SetTime(2026, 12, 16, 8, 16, 0);
    SendMessage(w, WM_TIMER, 1, 0);
    // The start entry stays because the log is not cleared here; the missed task is logged with
    // its due minute before the task due after the start.
    EXPECT_EQ(LogMessages(), (std::vector<std::string>{"* Tikora started. *",
                                                       "Task `Missed' started late: due 2026-12-16 07:00.",
                                                       "Task `Next' successfully started."}));
    SetTime(2026, 12, 16, 8, 17, 0);
    SendMessage(w, WM_TIMER, 1, 0);
    // Still three lines: the second scan starts neither task again.
    EXPECT_EQ(LogMessages().size(), 3u) << "the next scan catches up nothing";
}

// Timer 1 fires a little after each wall-clock minute begins, set anew at
// every firing so the minutes never drift.
TEST_F(ShellTest, TheScanTimerKeepsToTheWallClocksMinutes) {
    struct Row {
        const char *name;
        int64_t intoMinute;  // ms past the minute's start
        UINT delay;          // what timer 1 is set to
    };
    const Row rows[] = {
        {"on the minute", 0, 60200},
        {"as it fires", 200, 60000},
        {"mid-minute", 30500, 29700},
        {"a firing a little early", 59990, 210},
    };
    const int64_t minute = int64_t(1797408900) * 1000;  // 2026-12-16 08:15:00 UTC
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The delay is 60200 minus the time already into the minute, which aims at 200 ms past the
        // next minute: 30500 gives 29700, and 59990 gives 210.
        EXPECT_EQ(ScanTimerDelay(minute + row.intoMinute), row.delay);
    }
    SetTime(2026, 12, 16, 8, 14, 50);
    Start();
    ASSERT_EQ(StartMainWindow(w), 1);
    // At 08:14:50 the wait is 60200 - 50000 = 10200 ms, which lands just after 08:15:00.
    EXPECT_EQ(win16::TimerInterval(w, 1), 10200) << "the first scan comes after 08:15:00, not at 08:15:50";
    SetTime(2026, 12, 16, 8, 16, 59);
    SendMessage(w, WM_TIMER, 1, 0);
    // A firing at 08:16:59 is set to 60200 - 59000 = 1200 ms, not to a full minute.
    EXPECT_EQ(win16::TimerInterval(w, 1), 1200) << "a late firing does not delay the next";
}

TEST_F(ShellTest, IniChangeReloadsTheTasks) {
    Start("[Tasks]\nA=0xfff,0x08,10:00,00,0,7,0,true\n");
    EXPECT_EQ(TaskCount, 1);
    WriteFile("TIKORA.INI", "[Tasks]\nA=0xfff,0x08,10:00,00,0,7,0,true\nB=0xfff,0x08,10:00,00,0,7,0,odd.xyz\n");
    // WM_WININICHANGE reloads the tasks from the file, so B is counted and checked again.
    SendMessage(w, WM_WININICHANGE, 0, 0);
    EXPECT_EQ(TaskCount, 2);
    ASSERT_EQ(boxes.size(), 1u) << "the file-type warning comes again at a reload";
    EXPECT_EQ(boxes[0].text, "Warning: odd.xyz is neither a program nor an associated file type.");
}

TEST_F(ShellTest, CloseRecordsTheViewerAndEndsInOrder) {
    for (bool viewerOpen : {false, true}) {
        SCOPED_TRACE(viewerOpen);
        Start();
        std::remove(Path("tikora.log").c_str());
        // The check mark on the View item stands for the log viewer being open; closing stores it
        // as ShowLogWindow.
        CheckMenuItem(GetSystemMenu(w, FALSE), IDM_VIEWLOG,
                      MF_BYCOMMAND | (viewerOpen ? MF_CHECKED : MF_UNCHECKED));
        SendMessage(w, WM_CLOSE, 0, 0);
        EXPECT_EQ(Option("ShowLogWindow"), viewerOpen ? "1" : "0");
        EXPECT_FALSE(IsWindow(w));
        EXPECT_EQ(MainWindow, nullptr);
        EXPECT_FALSE(CurrentTasks);
        EXPECT_EQ(LogMessages(), std::vector<std::string>{"* Tikora terminated. *"});
        MSG msg;
        bool quit = false;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) quit = quit || msg.message == WM_QUIT;
        EXPECT_TRUE(quit);
    }
}

TEST_F(ShellTest, TimersThatCannotBeHadEndTheProgram) {
    Start();
    // A limit of 0 makes every SetTimer fail; the limit is reset before the ASSERT so that a
    // failure cannot leave later tests without timers.
    win16::SetTimerLimit(0);
    EXPECT_EQ(StartMainWindow(w), 0);
    win16::SetTimerLimit(-1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Too many timers running.");
    EXPECT_EQ(boxes[0].style, UINT(MB_ICONHAND));
}

TEST_F(ShellTest, ClosingOnASignalPutsFailedEntriesOnStderrAndEnds) {
    // The log's directory is gone and problems are loud: every entry fails.
    Start("[Options]\nErrorLevel=0\nLogFileName=" + Path("gone/tikora.log") + "\n");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Not good. Couldn't open your log file.") << "the start entry, as ever";
    boxes.clear();
    win16::InstallTerminationHandlers();
    testing::internal::CaptureStderr();
    raise(SIGTERM);
    MSG msg;
    bool quit = false;
    // The queue is polled up to 1000 times, 10 ms apart, dispatching each message so that the
    // close started by the signal runs to WM_QUIT.
    for (int i = 0; i < 1000 && !quit; ++i) {
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) quit = true;
            DispatchMessage(&msg);
        }
        if (!quit) usleep(10000);
    }
    std::string err = testing::internal::GetCapturedStderr();
    bool closing = win16::ClosingForSystem();
    // The closing flag is read, then reset before the expectations, so a failure cannot carry it
    // into later tests.
    win16::test::SetClosingForSystem(false);
    EXPECT_TRUE(closing);
    EXPECT_TRUE(quit) << "the program ends";
    EXPECT_FALSE(IsWindow(w));
    // While closing, a failed entry goes to stderr, marked "lost entry: ", and no box is shown.
    EXPECT_TRUE(boxes.empty()) << "no box waits for an answer while closing";
    EXPECT_NE(err.find("Not good. Couldn't open your log file " + Path("gone/tikora.log")), std::string::npos)
        << err;
    EXPECT_NE(err.find("lost entry: "), std::string::npos) << err;
    EXPECT_NE(err.find(": * Tikora terminated. *\n"), std::string::npos) << err;
}

}  // namespace
