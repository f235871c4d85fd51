// The options dialog on the main window: what it shows, what Ok stores and
// logs, and that Cancel leaves everything as it was.
#include <cstdio>
#include <cstdlib>

#include "tikora.h"
#include "fixture.h"
#include "win16/testing.h"

namespace {

// Each test calls Start with the INI text it needs, then Run opens the options dialog with a
// lambda that plays the user and must close it. The globals, TIKORA.INI and tikora.log are then
// compared with what the dialog should have stored.
class OptionsTest : public MainWindowTest {
protected:
    void TearDown() override {
        // The Windows 3.0 test sets WIN16_VERSION. Without unsetting it here, every later test in
        // the process would start as 3.0 with IsWin31 at 0.
        unsetenv("WIN16_VERSION");
        MainWindowTest::TearDown();
    }
    // Opens the dialog as the menu does; action acts as the user and ends it.
    int Run(const std::function<void(HWND)> &action) {
        int r = 0;
        // The dialog's result is handed back to the caller, though the tests below check its
        // effects rather than this value.
        WithDialog(action, [&] { r = RunDialog("dlgOptions", OPTIONSDLGPROC); });
        return r;
    }
    static std::string Text(HWND d, int id) {
        // The buffer is zeroed, so a field that yields no text reads as "" rather than stack
        // bytes.
        char buffer[300] = {};
        GetDlgItemText(d, id, buffer, sizeof buffer);
        return buffer;
    }
    // Looks the command up in the system menu of the main window w and tests only the MF_GRAYED
    // bit.
    bool Grayed(UINT id) { return GetMenuState(GetSystemMenu(w, FALSE), id, MF_BYCOMMAND) & MF_GRAYED; }
};

TEST_F(OptionsTest, OpeningShowsTheSettingsInForce) {
    struct Row {
        const char *name;
        const char *ini;
        bool logging;
        const char *file;
        int errorButton, periodButton;
        bool sysLogging, warning;
    };
    // The error-level and period radios are told apart by id. The defaults match the INI that Ok
    // writes untouched (ErrorLevel=1, DefPeriod=1 give 204 and 207). ErrorLevel=2 gives 205 and
    // DefPeriod=3 gives 209.
    const Row rows[] = {
        {"defaults", "", true, "tikora.log", 204, 207, false, true},
        {"all changed",
         "[Options]\nLogging=0\nLogFileName=other.log\nErrorLevel=2\nDefPeriod=3\nWarning=0\nSysLogging=1\n",
         false, "other.log", 205, 209, true, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Start(row.ini);
        Run([&](HWND d) {
            EXPECT_EQ(IsDlgButtonChecked(d, 201), UINT(row.logging));
            EXPECT_EQ(Text(d, 202), row.file);
            EXPECT_EQ(IsWindowEnabled(GetDlgItem(d, 202)), BOOL(row.logging));
            // Over 203..210 exactly two radios may be checked: the one error level and the one
            // period. Streaming id names the control that failed.
            for (int id = 203; id <= 210; ++id)
                EXPECT_EQ(IsDlgButtonChecked(d, id), UINT(id == row.errorButton || id == row.periodButton)) << id;
            EXPECT_EQ(IsDlgButtonChecked(d, 211), UINT(row.sysLogging));
            EXPECT_EQ(IsDlgButtonChecked(d, 212), UINT(row.warning));
            EXPECT_EQ(GetFocus(), GetDlgItem(d, 201)) << "the first tab stop";
            EXPECT_EQ(win16::test::DialogText(d).substr(0, 15), "Tikora Options\n");
            // Cancel ends each row's dialog so the next row's checks start from the settings in
            // force, not from this dialog.
            win16::test::ClickDlgItem(d, IDCANCEL);
        });
        // Each row calls Start on its own INI, so the previous main window is destroyed first.
        DestroyWindow(w);
    }
}

TEST_F(OptionsTest, TheLoggingCheckBoxEnablesTheNameField) {
    Start();
    Run([&](HWND d) {
        // 201 starts checked, so this click turns logging off and the name field 202 must go
        // disabled. TypeIntoDlgItem reports false because a disabled field takes no typing.
        win16::test::ClickDlgItem(d, 201);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 202)));
        EXPECT_FALSE(win16::test::TypeIntoDlgItem(d, 202, "x"));
        win16::test::ClickDlgItem(d, 201);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, 202)));
        win16::test::PressKey(d, VK_ESCAPE);
    });
}

TEST_F(OptionsTest, OkWithLoggingSwitchedOffLogsItAndGraysTheLogCommands) {
    Start();
    Run([&](HWND d) {
        win16::test::ClickDlgItem(d, 201);
        // Enter acts as Ok. "Logging disabled." still reaches the log, so the line is written
        // before logging stops.
        win16::test::PressKey(d, VK_RETURN);
    });
    EXPECT_EQ(Logging, 0);
    EXPECT_EQ(Option("Logging"), "0");
    EXPECT_EQ(LogMessages(), (std::vector<std::string>{"* Tikora started. *", "Logging disabled."}));
    // With logging off, the view, print and purge log commands are grayed in the system menu.
    for (UINT id : {IDM_VIEWLOG, IDM_PRINTLOG, IDM_PURGELOG}) EXPECT_TRUE(Grayed(id)) << id;
}

TEST_F(OptionsTest, SwitchingOnWithANewNameLogsIntoTheOldFile) {
    Start("[Options]\nLogging=0\n");
    // Starting with Logging=0 grays the three log commands before the dialog opens; the end of the
    // test checks they come back.
    for (UINT id : {IDM_VIEWLOG, IDM_PRINTLOG, IDM_PURGELOG}) ASSERT_TRUE(Grayed(id));
    Run([&](HWND d) {
        win16::test::ClickDlgItem(d, 201);
        SetDlgItemText(d, 202, "");  // the user clears the field
        EXPECT_TRUE(win16::test::TypeIntoDlgItem(d, 202, "new.log"));
        win16::test::ClickDlgItem(d, IDOK);
    });
    EXPECT_EQ(Logging, 1);
    // The new name is taken and stored, but the enabling line lands in the file in force when Ok
    // was pressed.
    EXPECT_EQ(LogFileName, "new.log");
    EXPECT_EQ(Option("LogFileName"), "new.log");
    std::string old = ReadFile("tikora.log");
    // Entries are stored as a prefix, then ": " and the text, with CRLF line ends, so the test
    // searches instead of comparing whole lines.
    EXPECT_NE(old.find(": Logging enabled.\r\n"), std::string::npos) << old;
    AppendLog("Later line.");
    // LogMessages now reads new.log, which holds only the line written after the switch.
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"Later line."});
    EXPECT_EQ(ReadFile("tikora.log"), old) << "the old file gets nothing more";
    for (UINT id : {IDM_VIEWLOG, IDM_PRINTLOG, IDM_PURGELOG}) EXPECT_FALSE(Grayed(id)) << id;
}

TEST_F(OptionsTest, OkUntouchedWritesAllSixKeysAndNoLine) {
    Start();
    std::string log = ReadFile("tikora.log");
    Run([&](HWND d) { win16::test::ClickDlgItem(d, IDOK); });
    // Ok with nothing changed adds no log line.
    EXPECT_EQ(ReadFile("tikora.log"), log);
    // All six keys are still written, in this order, into an INI that began empty.
    EXPECT_EQ(ReadFile("TIKORA.INI"), "[Options]\nLogging=1\nLogFileName=tikora.log\nErrorLevel=1\n"
                                      "DefPeriod=1\nWarning=1\nSysLogging=0\n");
}

TEST_F(OptionsTest, OkStoresTheChoices) {
    Start();
    Run([&](HWND d) {
        // 203 sets ErrorLevel 0 and 210 sets DefPeriod 4. 211 and 212 are check boxes, so each
        // click flips its default: SysLogging 0 to 1 and Warning 1 to 0.
        win16::test::ClickDlgItem(d, 203);
        win16::test::ClickDlgItem(d, 210);
        win16::test::ClickDlgItem(d, 211);
        win16::test::ClickDlgItem(d, 212);
        win16::test::PressKey(d, VK_RETURN);
    });
    EXPECT_EQ(ErrorLevel, 0);
    EXPECT_EQ(DefPeriod, 4);
    EXPECT_EQ(SysLogging, 1);
    EXPECT_EQ(Warning, 0);
    EXPECT_EQ(Option("ErrorLevel"), "0");
    EXPECT_EQ(Option("DefPeriod"), "4");
    EXPECT_EQ(Option("SysLogging"), "1");
    EXPECT_EQ(Option("Warning"), "0");
}

// A report raised the flag, then errors were switched off (the icon's
// one-second step stopped): switched back on, the icon flashes again.
TEST_F(OptionsTest, ErrorsShownAgainFlashAFlagStillRaised) {
    Start("[Options]\nErrorLevel=2\n");
    FlashFlag = 1;
    // At ErrorLevel=2 timer 2 is not running, which TimerInterval reports as -1.
    EXPECT_EQ(win16::TimerInterval(w, 2), -1);
    Run([&](HWND d) {
        win16::test::ClickDlgItem(d, 204);
        win16::test::PressKey(d, VK_RETURN);
    });
    EXPECT_EQ(ErrorLevel, 1);
    // Choosing 204 (ErrorLevel 1) with FlashFlag still set restarts timer 2 at 1000 ms.
    EXPECT_EQ(win16::TimerInterval(w, 2), 1000);
}

TEST_F(OptionsTest, CancelAfterChangingEverythingChangesNothing) {
    // key 0 stands for clicking the Cancel button. VK_ESCAPE closes the dialog from the keyboard
    // instead.
    for (int key : {0, VK_ESCAPE}) {
        SCOPED_TRACE(key ? "Esc" : "Cancel");
        Start("[Options]\nErrorLevel=1\n");
        std::string ini = ReadFile("TIKORA.INI");
        std::string log = ReadFile("tikora.log");
        Run([&](HWND d) {
            // The typing comes before the click on 201, while the name field is still enabled;
            // after that click the field would refuse it.
            win16::test::TypeIntoDlgItem(d, 202, "x");
            // Every click must take effect, so the dialog really holds changed values when it is
            // cancelled.
            for (int id : {201, 203, 210, 211, 212}) EXPECT_TRUE(win16::test::ClickDlgItem(d, id)) << id;
            if (key) win16::test::PressKey(d, key);
            else win16::test::ClickDlgItem(d, IDCANCEL);
        });
        EXPECT_EQ(Logging, 1);
        EXPECT_EQ(LogFileName, "tikora.log");
        EXPECT_EQ(ErrorLevel, 1);
        EXPECT_EQ(DefPeriod, 1);
        EXPECT_EQ(SysLogging, 0);
        EXPECT_EQ(Warning, 1);
        // The INI and the log must match byte for byte what was read before the dialog opened.
        EXPECT_EQ(ReadFile("TIKORA.INI"), ini);
        EXPECT_EQ(ReadFile("tikora.log"), log);
        EXPECT_FALSE(Grayed(IDM_VIEWLOG));
        DestroyWindow(w);
    }
}

TEST_F(OptionsTest, OnWindows30SystemLoggingIsOffAndStaysOff) {
    // The variable is set before Start, so IsWin31 is computed as 0 for this main window.
    setenv("WIN16_VERSION", "3.0", 1);
    Start("[Options]\nSysLogging=1\n");
    ASSERT_EQ(IsWin31, 0);
    Run([&](HWND d) {
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 211)));
        // SysLogging=1 in the INI is overridden: the box shows unchecked, stays disabled, and Ok
        // writes 0.
        EXPECT_EQ(IsDlgButtonChecked(d, 211), 0u);
        EXPECT_FALSE(win16::test::ClickDlgItem(d, 211));
        win16::test::PressKey(d, VK_RETURN);
    });
    EXPECT_EQ(SysLogging, 0);
    EXPECT_EQ(Option("SysLogging"), "0");
}

// File names are case-sensitive here: the name is kept as typed, and the
// log goes to that very file.
TEST_F(OptionsTest, TheNameKeepsItsLetterCase) {
    Start();
    Run([&](HWND d) {
        SetDlgItemText(d, 202, "");
        win16::test::TypeIntoDlgItem(d, 202, "Mine.Log");
        EXPECT_EQ(Text(d, 202), "Mine.Log");
        win16::test::PressKey(d, VK_RETURN);
    });
    EXPECT_EQ(LogFileName, "Mine.Log");
    EXPECT_EQ(Option("LogFileName"), "Mine.Log");
    AppendLog("Later line.");
    // An empty boxes list shows that no message box was raised, so Mine.Log opened under its exact
    // case.
    EXPECT_EQ(boxes.size(), 0u) << "the log file opens";
    EXPECT_NE(ReadFile("Mine.Log").find(": Later line.\r\n"), std::string::npos);
}

// With logging on, an empty name is refused before anything changes; the
// user is taken to the field and can mend it.
class EmptyNameTest : public OptionsTest {
protected:
    // switchOnAgain clicks 201 twice, so the field is disabled and re-enabled before Ok. Clicking
    // 203 first leaves an ErrorLevel 0 change pending. ErrorLevel still at 1 after the refusal
    // shows nothing was taken; the mended Ok then takes both the name and the level. focus names
    // the control expected to hold the focus after the refusal.
    void Refused(bool switchOnAgain, int focus) {
        Start();
        std::string ini = ReadFile("TIKORA.INI");
        std::string log = ReadFile("tikora.log");
        Run([&](HWND d) {
            SetDlgItemText(d, 202, "");
            if (switchOnAgain) {
                win16::test::ClickDlgItem(d, 201);
                win16::test::ClickDlgItem(d, 201);
            }
            win16::test::ClickDlgItem(d, 203);
            win16::test::ClickDlgItem(d, IDOK);
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, "Log file must have a name.");
            EXPECT_EQ(boxes[0].caption, "Tikora");
            EXPECT_EQ(boxes[0].style, UINT(MB_OK | MB_ICONEXCLAMATION));
            EXPECT_TRUE(win16::test::DialogRunning(d)) << "the dialog stays open";
            EXPECT_EQ(GetFocus(), GetDlgItem(d, focus));
            EXPECT_EQ(LogFileName, "tikora.log");
            EXPECT_EQ(ErrorLevel, 1) << "nothing taken yet";
            EXPECT_EQ(ReadFile("TIKORA.INI"), ini);
            EXPECT_EQ(ReadFile("tikora.log"), log);
            EXPECT_TRUE(win16::test::TypeIntoDlgItem(d, 202, "mended.log"));
            win16::test::ClickDlgItem(d, IDOK);
        });
        // The second Ok with a name raises no further box, so the count stays at the one from the
        // refusal.
        EXPECT_EQ(boxes.size(), 1u);
        EXPECT_EQ(LogFileName, "mended.log");
        EXPECT_EQ(Option("LogFileName"), "mended.log");
        EXPECT_EQ(ErrorLevel, 0);
    }
};

TEST_F(EmptyNameTest, WithLoggingOnTheFieldTakesTheFocus) { Refused(false, 202); }

TEST_F(EmptyNameTest, LoggingSwitchedOffAndOnAgainStillNeedsAName) { Refused(true, 202); }

// With logging off nothing is written to the log, and the field cannot be
// edited: a name emptied by hand in the file, or a field emptied before the
// switch went off, does not keep Ok from taking the other settings.
TEST_F(EmptyNameTest, WithLoggingOffAnEmptyNameDoesNotBlockOk) {
    struct Row {
        const char *name;
        const char *ini;
        bool switchOff;  // logging is switched off in the dialog
    };
    const Row rows[] = {
        {"emptied by hand in the file", "[Options]\nLogging=0\nLogFileName=\n", false},
        {"emptied, then logging switched off", "", true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // boxes builds up across rows of one test, so each row starts it empty.
        boxes.clear();
        Start(row.ini);
        // The "emptied by hand" row starts with logging off from its INI; the other row starts
        // with the default, logging on.
        ASSERT_EQ(Logging, row.switchOff ? 1 : 0);
        bool shown = false;
        Run([&](HWND d) {
            shown = true;
            if (row.switchOff) {
                SetDlgItemText(d, 202, "");
                win16::test::ClickDlgItem(d, 201);
            }
            EXPECT_EQ(Text(d, 202), "");
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 202)));
            win16::test::ClickDlgItem(d, 203);
            win16::test::ClickDlgItem(d, IDOK);
            EXPECT_FALSE(win16::test::DialogRunning(d)) << "Ok was refused";
        });
        ASSERT_TRUE(shown);
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(Logging, 0);
        // ErrorLevel 0 from the click on 203 is taken even though the name is empty.
        EXPECT_EQ(ErrorLevel, 0) << "the other settings are taken";
        EXPECT_EQ(Option("ErrorLevel"), "0");
        // The empty name is kept as it is; it is not replaced by a default.
        EXPECT_EQ(LogFileName, "");
        DestroyWindow(w);
        // The main window's end asks the loop to quit: not the next dialog's.
        MSG msg;
        // Messages are removed without being dispatched, so nothing left for the destroyed window
        // runs in the next row.
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
}

}  // namespace
