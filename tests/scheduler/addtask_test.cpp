// The add-task dialog: what it shows for a new, a changed and a dropped
// task, how the period buttons enable the fields, what it refuses, and the
// task line and log line a store writes.
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "fixture.h"
#include "tikora.h"
#include "user/qt.h"
#include "win16/testing.h"

namespace {

// Fixture that opens the add-task dialog over a started main window; any tasks given are written
// under a [Tasks] section of TIKORA.INI first.
class AddTaskTest : public MainWindowTest {
protected:
    // An empty string starts with no task file text at all rather than an empty [Tasks] section.
    void Start(const std::string &tasks = "") {
        MainWindowTest::Start(tasks.empty() ? "" : "[Tasks]\n" + tasks);
    }
    void TearDown() override {
        // Clears any file-chooser hook a test installed, so later tests do not answer Browse with
        // a stale path.
        win16::test::SetOpenFileNameHook({});
        MainWindowTest::TearDown();
    }
    // Opens the dialog as its openers do; action acts as the user. With
    // mustEnd false the dialog may be left for the helper to end.
    void Run(LPARAM param, const std::function<void(HWND)> &action, bool mustEnd = true) {
        WithDialog(action, [&] { RunDialog("dlgAddTasks", ADDTASKDLGPROC, param); }, mustEnd);
    }
    static std::string Text(HWND d, int id) { return ItemText(d, id); }
    // The field is cleared first, so an empty text leaves it empty; typing into a disabled field
    // would not reach it, so that field is set directly instead.
    static void Type(HWND d, int id, const std::string &text) {
        SetDlgItemText(d, id, "");
        // A field the period disables is still checked; the test fills it as the program would.
        if (!IsWindowEnabled(GetDlgItem(d, id))) SetDlgItemText(d, id, text.c_str());
        else if (!text.empty()) EXPECT_TRUE(win16::test::TypeIntoDlgItem(d, id, text)) << id;
    }
    static bool Enabled(HWND d, int id) { return IsWindowEnabled(GetDlgItem(d, id)); }
    // Yields CB_ERR when no keyword in the list is selected.
    static int MetaSelection(HWND d) { return int(SendDlgItemMessage(d, 432, CB_GETCURSEL, 0, 0)); }
    // Reads each entry of the keyword list in order; 32 bytes is enough for every keyword the
    // tests expect.
    static std::vector<std::string> MetaLines(HWND d) {
        std::vector<std::string> lines;
        auto n = int(SendDlgItemMessage(d, 432, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char buffer[32] = {};
            SendDlgItemMessage(d, 432, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(buffer));
            lines.emplace_back(buffer);
        }
        return lines;
    }
    std::string TaskLine(const std::string &title) {
        char buffer[400] = {};
        GetPrivateProfileString("Tasks", title.c_str(), "<none>", buffer, sizeof buffer, "TIKORA.INI");
        return buffer;
    }
    // A title pointer travels as the dialog's creation parameter to edit that task; tests pass 0
    // to open a new one.
    static LPARAM TitleParam(const char *title) { return reinterpret_cast<LPARAM>(title); }
};

// Entry wd is the check box for bit wd of a task's weekday mask, as the checks against 0x22 and
// the Wednesday drop below confirm.
const int kWeekdays[] = {4097, 4098, 4100, 4104, 4112, 4128, 4160};
// Entry m is the check box for bit m of a task's month mask; a new task has all twelve checked,
// stored as 0xfff.
const int kMonths[] = {8193, 8194, 8196, 8200, 8208, 8224, 8256, 8320, 8448, 8704, 9216, 10240};

TEST_F(AddTaskTest, ANewTaskStartsWithTheBlankDefaults) {
    Start();
    // Set after Start so the dialog reads it when it opens: weekly makes 209 the checked period
    // button.
    DefPeriod = PERIOD_WEEKLY;
    Run(0, [&](HWND d) {
        // Blank defaults: every month on, no weekday on, which a store writes as 0xfff and 0000.
        for (int id : kMonths) EXPECT_EQ(IsDlgButtonChecked(d, id), 1u) << id;
        for (int id : kWeekdays) EXPECT_EQ(IsDlgButtonChecked(d, id), 0u) << id;
        EXPECT_EQ(Text(d, 433), "00");
        EXPECT_EQ(Text(d, 434), "00");
        EXPECT_EQ(Text(d, 435), "00");
        for (int id = 206; id <= 210; ++id) EXPECT_EQ(IsDlgButtonChecked(d, id), UINT(id == 209)) << id;
        EXPECT_EQ(IsDlgButtonChecked(d, 428), 1u);
        // Of the three buttons 427 to 429, only the middle one is checked on a fresh form.
        EXPECT_EQ(IsDlgButtonChecked(d, 427) + IsDlgButtonChecked(d, 429), 0u);
        EXPECT_EQ(IsDlgButtonChecked(d, 440), 0u);
        EXPECT_EQ(MetaSelection(d), CB_ERR);
        EXPECT_EQ(MetaLines(d), (std::vector<std::string>{"#print_log", "#purge_log", "#message", "#change_paper",
                                                          "#restart_windows", "#log_entry"}));
        // Filled with its repainting held, and let go again.
        QComboBox *meta = win16::qt::WidgetOf(GetDlgItem(d, 432))->findChild<QComboBox *>();
        ASSERT_TRUE(meta);
        // The list is filled with repainting held; the test checks that repainting was enabled
        // again afterwards.
        EXPECT_TRUE(meta->updatesEnabled());
        EXPECT_EQ(GetFocus(), GetDlgItem(d, 401));
        EXPECT_TRUE(Enabled(d, 426));
        EXPECT_EQ(Text(d, 401), "");
        EXPECT_EQ(Text(d, 402), "");
        // Button 2 cancels, so nothing is stored and the fixture sees no box.
        win16::test::ClickDlgItem(d, 2);
    });
    EXPECT_TRUE(boxes.empty());
}

TEST_F(AddTaskTest, AnExistingTaskFillsEveryFieldAndAddIsDisabled) {
    // Backup's command holds a comma and blanks; everything after the seventh comma is read as the
    // command. Odd carries codes 9 and 5 that no button stands for.
    Start("Backup=0x0c3,0x22,07:05,09,4,3,1,c:\\backup\\run.exe --all, now\n"
          "Odd=0x01,0x01,01:02,03,9,5,0,x\n");
    Run(TitleParam("Backup"), [&](HWND d) {
        EXPECT_EQ(Text(d, 401), "Backup");
        EXPECT_EQ(Text(d, 402), "c:\\backup\\run.exe --all, now");
        // With months 0xc3 only bits 0, 1, 6 and 7 are set, so exactly kMonths[0], [1], [6] and
        // [7] are checked.
        for (int m = 0; m < 12; ++m) EXPECT_EQ(IsDlgButtonChecked(d, kMonths[m]), UINT((0xc3 >> m) & 1)) << m;
        for (int wd = 0; wd < 7; ++wd)
            EXPECT_EQ(IsDlgButtonChecked(d, kWeekdays[wd]), UINT((0x22 >> wd) & 1)) << wd;
        EXPECT_EQ(Text(d, 433), "07");
        EXPECT_EQ(Text(d, 434), "05");
        EXPECT_EQ(Text(d, 435), "09");
        // Period code 4 checks 210, the next field's 3 checks 429, and the one-shot flag 1 checks
        // 440.
        EXPECT_EQ(IsDlgButtonChecked(d, 210), 1u);
        EXPECT_EQ(IsDlgButtonChecked(d, 429), 1u);
        EXPECT_EQ(IsDlgButtonChecked(d, 440), 1u);
        // Add (426) is for new tasks only, so it is disabled while an existing task is edited.
        EXPECT_FALSE(Enabled(d, 426));
        win16::test::ClickDlgItem(d, 2);
    });
    // Codes no button stands for check none and are kept when stored.
    Run(TitleParam("Odd"), [&](HWND d) {
        for (int id = 206; id <= 210; ++id) EXPECT_EQ(IsDlgButtonChecked(d, id), 0u) << id;
        for (int id = 427; id <= 429; ++id) EXPECT_EQ(IsDlgButtonChecked(d, id), 0u) << id;
        win16::test::ClickDlgItem(d, 1);
    });
    // Ok on Odd writes back the very same line, codes 9 and 5 included.
    EXPECT_EQ(TaskLine("Odd"), "0x01,0x01,01:02,03,9,5,0,x");
}

TEST_F(AddTaskTest, ATaskThatCannotBeReadIsBogusAndTheDialogCloses) {
    // Only three fields: too few for a task, so reading it fails.
    Start("Short=0xfff,0x01,07:30\n");
    bool shown = false;
    win16::test::OnDialogShown([&](HWND) { shown = true; });
    auto proc = reinterpret_cast<DLGPROC>(&ADDTASKDLGPROC);
    // DialogBoxParam must return 0 with one exclamation box, the dialog ending on its own without
    // any user action.
    EXPECT_EQ(DialogBoxParam(AppInstance, "dlgAddTasks", w, proc, TitleParam("Short")), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Bogus task.");
    EXPECT_EQ(boxes[0].caption, "Tikora");
    EXPECT_EQ(boxes[0].style, UINT(MB_OK | MB_ICONEXCLAMATION));
}

TEST_F(AddTaskTest, PeriodButtonsEnableTheFieldsThatMeanSomething) {
    struct Row {
        const char *name;
        int button;
        bool oneShot, days, months, hour, dayOfMonth;
    };
    // For each period button, which fields it leaves enabled: one-shot 440, weekday frame 430,
    // month frame 431, hour 433 and day of month 435.
    const Row rows[] = {
        {"as shown", 206, true, true, true, true, true},   {"hourly", 207, false, true, true, false, true},
        {"daily", 208, false, false, true, true, false},   {"weekly", 209, false, true, true, true, false},
        {"monthly", 210, false, true, false, true, true},
    };
    Start();
    Run(0, [&](HWND d) {
        for (const Row &row : rows) {
            SCOPED_TRACE(row.name);
            ASSERT_TRUE(win16::test::ClickDlgItem(d, row.button));
            EXPECT_EQ(Enabled(d, 440), row.oneShot);
            EXPECT_EQ(Enabled(d, 430), row.days);
            EXPECT_EQ(Enabled(d, 431), row.months);
            EXPECT_EQ(Enabled(d, 433), row.hour);
            EXPECT_EQ(Enabled(d, 435), row.dayOfMonth);
            // The minute field stays enabled under every period.
            EXPECT_TRUE(Enabled(d, 434));
            // The boxes inside a disabled frame keep working.
            EXPECT_TRUE(Enabled(d, 4097));
            EXPECT_TRUE(Enabled(d, 8193));
        }
        win16::test::ClickDlgItem(d, 2);
    });
}

TEST_F(AddTaskTest, OneShotCheckedThenHourlyStaysCheckedAndIsStored) {
    Start();
    Run(0, [&](HWND d) {
        ASSERT_TRUE(win16::test::ClickDlgItem(d, 206));
        ASSERT_TRUE(win16::test::ClickDlgItem(d, 440));
        // Hourly disables the one-shot box but keeps its check, and the store writes it as 1 in
        // the seventh field.
        ASSERT_TRUE(win16::test::ClickDlgItem(d, 207));
        EXPECT_FALSE(Enabled(d, 440));
        EXPECT_EQ(IsDlgButtonChecked(d, 440), 1u);
        Type(d, 401, "Once");
        Type(d, 402, "once.sh");
        win16::test::ClickDlgItem(d, 1);
    });
    // A zero weekday mask is written as 0000, not 0x00; period code 1 comes from the hourly
    // button.
    EXPECT_EQ(TaskLine("Once"), "0xfff,0000,00:00,00,1,7,1,once.sh");
}

TEST_F(AddTaskTest, OkStoresTheExactLineReloadsAndLogs) {
    Start("First=0xfff,0x01,01:00,00,0,7,0,first.exe\n");
    // One task is loaded before the dialog; a store must reload the list, raising the count to 2
    // with the new task at index 1.
    EXPECT_EQ(TaskCount, 1);
    Run(0, [&](HWND d) {
        Type(d, 401, "Backup");
        Type(d, 402, "c:\\backup\\backup.exe");
        // kWeekdays[1] to [5] set bits 1 to 5: 0x02+0x04+0x08+0x10+0x20 = 0x3e.
        for (int id : {4098, 4100, 4104, 4112, 4128}) ASSERT_TRUE(win16::test::ClickDlgItem(d, id));
        // Typed as "7"; the stored line pads it to 07, giving 07:30.
        Type(d, 433, "7");
        Type(d, 434, "30");
        // Button 206 stores period code 0.
        win16::test::ClickDlgItem(d, 206);
        win16::test::ClickDlgItem(d, 1);
    });
    EXPECT_EQ(TaskLine("Backup"), "0xfff,0x3e,07:30,00,0,7,0,c:\\backup\\backup.exe");
    EXPECT_EQ(TaskCount, 2);
    ASSERT_TRUE(CurrentTasks);
    EXPECT_EQ((*CurrentTasks)[1].title, "Backup");
    // The log line quotes the title between a backquote and an apostrophe.
    EXPECT_EQ(LogMessages().back(), "`Backup' added to task list.");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(AddTaskTest, WithLoggingOffNothingIsLogged) {
    Start();
    // Set after Start, so only the store's own log line is suppressed.
    Logging = 0;
    Run(0, [&](HWND d) {
        Type(d, 401, "Quiet");
        Type(d, 402, "quiet.sh");
        win16::test::ClickDlgItem(d, 1);
    });
    EXPECT_NE(TaskLine("Quiet"), "<none>");
    // No log line may name the task, though the task itself is stored.
    for (const std::string &m : LogMessages()) EXPECT_EQ(m.find("Quiet"), std::string::npos) << m;
}

TEST_F(AddTaskTest, ClickingABoxFlipsOnlyItsBit) {
    Start();
    Run(0, [&](HWND d) {
        Type(d, 401, "Twice");
        Type(d, 402, "twice.sh");
        win16::test::ClickDlgItem(d, 4097);
        win16::test::ClickDlgItem(d, 4097);  // back to no weekday
        win16::test::ClickDlgItem(d, 4160);  // Saturday
        win16::test::ClickDlgItem(d, 10240);  // December off
        win16::test::ClickDlgItem(d, 1);
    });
    // The double click on kWeekdays[0] cancels out, kWeekdays[6] gives 0x40, and clearing
    // kMonths[11] takes bit 11 off 0xfff, leaving 0x7ff.
    EXPECT_EQ(TaskLine("Twice"), "0x7ff,0x40,00:00,00,1,7,0,twice.sh");
}

TEST_F(AddTaskTest, FieldChecksRefuseWithTheirMessageAndKeepTheDialogOpen) {
    struct Row {
        const char *name;
        const char *title, *command, *day, *hour, *minute;
        const char *message;  // "" when accepted
        int focus;
    };
    // The combined rows fix the order of the checks: the command is checked before the hour, and
    // the day of month before the hour.
    const Row rows[] = {
        {"empty title", "", "t.sh", "00", "00", "00", "Task must have a title.", 401},
        {"empty command", "T", "", "00", "00", "00", "Task must have a command.", 402},
        {"blank command", "T", "   ", "00", "00", "00", "Task must have a command.", 402},
        {"empty command and hour 24", "T", "", "00", "24", "00", "Task must have a command.", 402},
        {"a meta task takes no command", "#print_log", "", "00", "00", "00", "", 0},
        {"hour 24", "T", "t.sh", "00", "24", "00", "Hours field is invalid.", 433},
        {"hour 23", "T", "t.sh", "00", "23", "00", "", 0},
        {"empty hour", "T", "t.sh", "00", "", "00", "Hours field is invalid.", 433},
        {"minute 60", "T", "t.sh", "00", "00", "60", "Minutes field is invalid.", 434},
        {"day 32", "T", "t.sh", "32", "00", "00", "Day of month field is invalid.", 435},
        {"day 0", "T", "t.sh", "0", "00", "00", "", 0},
        {"day too big for 16 bits", "T", "t.sh", "40000", "00", "00", "Day of month field is invalid.", 435},
        {"hour too big for 16 bits", "T", "t.sh", "00", "65559", "00", "Hours field is invalid.", 433},
        {"minute too big for 16 bits", "T", "t.sh", "00", "00", "32827", "Minutes field is invalid.", 434},
        {"day and hour wrong", "T", "t.sh", "32", "24", "00", "Day of month field is invalid.", 435},
        {"not a number", "T", "t.sh", "00", "7a", "00", "Hours field is invalid.", 433},
    };
    Start();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A null key deletes the whole [Tasks] section, so each row starts with no tasks and
        // TaskLine("T") shows only what this row stored.
        WritePrivateProfileString("Tasks", nullptr, nullptr, "TIKORA.INI");
        boxes.clear();
        Run(0, [&](HWND d) {
            Type(d, 401, row.title);
            Type(d, 402, row.command);
            // Set rather than typed: these narrow fields take only what they show.
            SetDlgItemText(d, 435, row.day);
            SetDlgItemText(d, 433, row.hour);
            SetDlgItemText(d, 434, row.minute);
            win16::test::ClickDlgItem(d, 1);
            // On refusal the dialog must stay up with focus on the failing field, and Cancel then
            // closes it.
            if (*row.message) {
                EXPECT_TRUE(win16::test::DialogRunning(d));
                EXPECT_EQ(GetFocus(), GetDlgItem(d, row.focus));
                // All of the field's text is selected, so the next typing replaces it.
                EXPECT_EQ(win16::test::SelectedText(d, row.focus), Text(d, row.focus));
                win16::test::ClickDlgItem(d, 2);
            }
        });
        if (*row.message) {
            ASSERT_EQ(boxes.size(), 1u) << TaskLine("T");
            EXPECT_EQ(boxes[0].text, row.message);
            EXPECT_EQ(boxes[0].caption, "Tikora");
            EXPECT_EQ(boxes[0].style, UINT(MB_OK | MB_ICONEXCLAMATION));
            // A refused row stores nothing under "T".
            EXPECT_EQ(TaskLine("T"), "<none>");
        } else {
            EXPECT_TRUE(boxes.empty());
            std::string line = TaskLine(row.title);
            // The command is the text after the last comma; this works here because no row's
            // command holds a comma.
            EXPECT_EQ(line.substr(line.rfind(',') + 1), row.command) << line;
        }
    }
}

TEST_F(AddTaskTest, AddStoresAndStartsAgainWithTheBlankDefaults) {
    Start();
    Run(0, [&](HWND d) {
        Type(d, 401, "One");
        Type(d, 402, "one.exe");
        win16::test::ClickDlgItem(d, 4100);
        Type(d, 433, "5");
        DefPeriod = PERIOD_DAILY;  // the fresh form takes the setting in force
        // Add stores the task and clears the form for the next one without ending the dialog.
        win16::test::ClickDlgItem(d, 426);
        EXPECT_TRUE(win16::test::DialogRunning(d));
        EXPECT_EQ(Text(d, 401), "");
        EXPECT_EQ(Text(d, 433), "00");
        EXPECT_EQ(IsDlgButtonChecked(d, 4100), 0u);
        EXPECT_EQ(IsDlgButtonChecked(d, 208), 1u);
        // Clearing the form does not fill the keyword list a second time: it still has six
        // entries.
        EXPECT_EQ(SendDlgItemMessage(d, 432, CB_GETCOUNT, 0, 0), 6);
        EXPECT_EQ(Text(d, 402), "");
        Type(d, 401, "Two");
        Type(d, 402, "two.exe");
        win16::test::ClickDlgItem(d, 1);
    });
    // One kept kWeekdays[2] (0x04) and hour 5; Two, entered on the cleared form, was stored with
    // period code 2 from the daily setting.
    EXPECT_EQ(TaskLine("One"), "0xfff,0x04,05:00,00,1,7,0,one.exe");
    EXPECT_EQ(TaskLine("Two"), "0xfff,0000,00:00,00,2,7,0,two.exe");
    EXPECT_EQ(TaskCount, 2);
}

TEST_F(AddTaskTest, ChangingTheTitleOfATaskKeepsTheOldEntry) {
    Start("Old=0xfff,0x01,01:00,00,0,7,0,a.exe\n");
    Run(TitleParam("Old"), [&](HWND d) {
        // Only the title changes; the stored line under Old is left as it was and a copy is
        // written under New.
        Type(d, 401, "New");
        win16::test::ClickDlgItem(d, 1);
    });
    EXPECT_EQ(TaskLine("Old"), "0xfff,0x01,01:00,00,0,7,0,a.exe");
    EXPECT_EQ(TaskLine("New"), "0xfff,0x01,01:00,00,0,7,0,a.exe");
}

TEST_F(AddTaskTest, AMetaKeywordPickedFromTheListBecomesTheTitle) {
    Start();
    Run(0, [&](HWND d) {
        Type(d, 401, "mine");
        Type(d, 402, "hello there");
        // Picking entry 2 replaces the title with the keyword and leaves the command as typed.
        ASSERT_TRUE(win16::test::SelectComboItem(d, 432, 2));
        EXPECT_EQ(Text(d, 401), "#message");
        EXPECT_EQ(Text(d, 402), "hello there");
        EXPECT_EQ(Text(d, 432), "#message");
        ASSERT_TRUE(win16::test::SelectComboItem(d, 432, 5));
        EXPECT_EQ(Text(d, 401), "#log_entry");
        // Only a pick sets the title: the list's focus notices do not.
        Type(d, 401, "typed");
        SetFocus(GetDlgItem(d, 432));
        SetFocus(GetDlgItem(d, 402));
        EXPECT_EQ(Text(d, 401), "typed");
        win16::test::ClickDlgItem(d, 2);
    });
}

TEST_F(AddTaskTest, AMetaTitleInOtherCaseSelectsItsKeyword) {
    // One title is a keyword in other case, one is a plain title, and one starts with # but is no
    // keyword.
    Start("#LOG_Entry=0xfff,0x01,01:00,00,0,7,0,note\nPlain=0xfff,0x01,01:00,00,0,7,0,a.exe\n"
          "#nothing=0xfff,0x01,01:00,00,0,7,0,a\n");
    Run(TitleParam("#LOG_Entry"), [&](HWND d) {
        // Matching ignores case: "#LOG_Entry" selects entry 5, "#log_entry".
        EXPECT_EQ(MetaSelection(d), 5);
        win16::test::ClickDlgItem(d, 2);
    });
    for (const char *title : {"Plain", "#nothing"}) {
        Run(TitleParam(title), [&](HWND d) {
            EXPECT_EQ(MetaSelection(d), CB_ERR) << title;
            win16::test::ClickDlgItem(d, 2);
        });
    }
}

TEST_F(AddTaskTest, BrowseFillsTheCommandFromTheChooser) {
    Start();
    OPENFILENAME seen{};
    std::vector<std::string> filters;
    // The hook stands in for the file chooser: it keeps a copy of the request and its parsed
    // filters and answers with a chosen path.
    win16::test::SetOpenFileNameHook([&](const OPENFILENAME &o) {
        seen = o;
        for (const auto &f : win16::ParseFilterList(o.lpstrFilter)) filters.push_back(f.description + "|" + f.patterns);
        return std::string("/usr/local/bin/tool.exe");
    });
    Run(0, [&](HWND d) {
        Type(d, 402, "old command");
        ASSERT_TRUE(win16::test::ClickDlgItem(d, 403));
        EXPECT_EQ(Text(d, 402), "/usr/local/bin/tool.exe");
        EXPECT_EQ(GetFocus(), GetDlgItem(d, 402));
        EXPECT_EQ(win16::test::SelectedText(d, 402), "/usr/local/bin/tool.exe") << "all of it, ready to be replaced";
        // The chooser is owned by the add-task dialog.
        EXPECT_EQ(seen.hwndOwner, d);
        win16::test::ClickDlgItem(d, 2);
    });
    EXPECT_STREQ(seen.lpstrTitle, "Select program");
    EXPECT_EQ(std::string(seen.lpstrInitialDir), dir_);
    // Read-only box hidden, and the working directory left unchanged by the chooser.
    EXPECT_EQ(seen.Flags, DWORD(OFN_HIDEREADONLY | OFN_NOCHANGEDIR));
    EXPECT_STREQ(seen.lpstrDefExt, "EXE");
    EXPECT_EQ(seen.nFilterIndex, 1u);
    EXPECT_EQ(filters, (std::vector<std::string>{"Executables (*.EXE;*.COM)|*.exe;*.com",
                                                 "Program Info Files (*.PIF)|*.pif",
                                                 "Batchfiles (*.BAT)|*.bat"}));
    // A chosen path with a blank is quoted, so that it stays one word.
    win16::test::SetOpenFileNameHook([](const OPENFILENAME &) { return std::string("/home/u/My Tools/tool.exe"); });
    Run(0, [&](HWND d) {
        ASSERT_TRUE(win16::test::ClickDlgItem(d, 403));
        EXPECT_EQ(Text(d, 402), "\"/home/u/My Tools/tool.exe\"");
        win16::test::ClickDlgItem(d, 2);
    });
    // Cancelled: nothing changes.
    win16::test::SetOpenFileNameHook([](const OPENFILENAME &) { return std::string(); });
    Run(0, [&](HWND d) {
        Type(d, 402, "kept");
        ASSERT_TRUE(win16::test::ClickDlgItem(d, 403));
        EXPECT_EQ(Text(d, 402), "kept");
        win16::test::ClickDlgItem(d, 2);
    });
    EXPECT_TRUE(boxes.empty());
}

// A chosen path that holds a double quote cannot become a command (the
// splitter has no escape for one): a box names it, and the command field
// keeps what it held.
TEST_F(AddTaskTest, BrowseRefusesAPathHoldingADoubleQuoteAndKeepsTheCommand) {
    Start();
    const std::string path = "/home/u/say \"hi\"/tool.exe";
    win16::test::SetOpenFileNameHook([&](const OPENFILENAME &) { return path; });
    Run(0, [&](HWND d) {
        Type(d, 401, "Tool");
        Type(d, 402, "kept");
        ASSERT_TRUE(win16::test::ClickDlgItem(d, 403));
        // After the box the command field still holds what was typed, and the dialog stays open.
        EXPECT_EQ(Text(d, 402), "kept");
        EXPECT_TRUE(win16::test::DialogRunning(d));
        win16::test::ClickDlgItem(d, 1);
    });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Cannot start `" + path +
                                 "' from a task: its path holds a double quote (\"), which a task's command "
                                 "cannot escape. Rename the file or its folder, or start it from a script.");
    EXPECT_EQ(boxes[0].style, UINT(MB_OK | MB_ICONEXCLAMATION));
    std::string line = TaskLine("Tool");
    // Ok afterwards stores the task with the kept command.
    EXPECT_EQ(line.substr(line.rfind(',') + 1), "kept") << line;
}

TEST_F(AddTaskTest, ACommandTooLongForTheTaskLineIsRefusedClearly) {
    Start();
    // "0xfff,0000,00:00,00,1,7,0," takes 26 characters of the 254.
    std::string fits(254 - 26, 'c'), tooLong(254 - 25, 'c');
    // 228 characters fill the line to exactly 254; 229 make 255, one too many, which the message
    // reports as shorten by 1.
    Run(0, [&](HWND d) {
        Type(d, 401, "Long");
        SetDlgItemText(d, 402, tooLong.c_str());
        win16::test::ClickDlgItem(d, 1);
        EXPECT_TRUE(win16::test::DialogRunning(d));
        // Refused with focus on the command field, after which a command that fits is stored.
        EXPECT_EQ(GetFocus(), GetDlgItem(d, 402));
        SetDlgItemText(d, 402, fits.c_str());
        win16::test::ClickDlgItem(d, 1);
    });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "Command is too long: a task line holds at most 254 characters, this one would have 255. "
              "Shorten the command by 1 characters.");
    // Only the second Ok stores: one box, and the stored command is the one that fits.
    EXPECT_EQ(TaskLine("Long"), "0xfff,0000,00:00,00,1,7,0," + fits);
}

TEST_F(AddTaskTest, ATitleTheProfileCannotHoldIsRefused) {
    Start();
    Run(0, [&](HWND d) {
        // A title holding '=' cannot serve as a key in the profile.
        Type(d, 401, "a=b");
        Type(d, 402, "b.sh");
        win16::test::ClickDlgItem(d, 1);
        EXPECT_TRUE(win16::test::DialogRunning(d));
        EXPECT_EQ(GetFocus(), GetDlgItem(d, 401));
        win16::test::ClickDlgItem(d, 2);
    });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("Task title cannot be stored"), std::string::npos);
    // Only the start-up line is in the log: the refusal logs nothing.
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"* Tikora started. *"});
}

// A write that fails is told apart from a title the file cannot hold, with
// the system's reason; nothing is logged and the dialog stays open. Each
// way fails for root too.
class FailedWriteTest : public AddTaskTest {
protected:
    // spoil runs after Start, so the task file is broken only for the store the dialog makes.
    void StoreFails(const std::function<void(const std::string &ini)> &spoil, int err) {
        Start();
        std::string ini = win16::ProfilePath("TIKORA.INI");
        spoil(ini);
        Run(0, [&](HWND d) {
            Type(d, 401, "backup");
            Type(d, 402, "backup.sh");
            win16::test::ClickDlgItem(d, 1);
            EXPECT_TRUE(win16::test::DialogRunning(d));
            // After a failed write the focus returns to the title field.
            EXPECT_EQ(GetFocus(), GetDlgItem(d, 401));
            win16::test::ClickDlgItem(d, 2);
        });
        ASSERT_EQ(boxes.size(), 1u);
        // The box names the file's path and the system's text for the expected error number.
        EXPECT_EQ(boxes[0].text, "Task cannot be stored in " + ini + ": " + std::strerror(err) + ".");
        EXPECT_EQ(boxes[0].style, UINT(MB_OK | MB_ICONEXCLAMATION));
        EXPECT_EQ(LogMessages().back(), "* Tikora started. *");
    }
};

TEST_F(FailedWriteTest, TheTaskFileIsADirectory) {
    StoreFails(
        [](const std::string &ini) {
            std::filesystem::remove(ini);
            // A directory now stands where the task file was, so writing to it fails with EISDIR.
            std::filesystem::create_directory(ini);
        },
        EISDIR);
}

TEST_F(FailedWriteTest, TheTaskFileLiesBelowAPlainFile) {
    StoreFails(
        [this](const std::string &ini) {
            std::filesystem::remove(ini);
            std::ofstream(Path("plain")) << "x";
            // The task file's path is a symlink leading through a regular file, so opening it
            // fails with ENOTDIR.
            std::filesystem::create_symlink(Path("plain") + "/TIKORA.INI", ini);
        },
        ENOTDIR);
}

// A drop handle is packed into a creation parameter and must come back unchanged for every width
// tried, with 0xFFFF in the high word.
TEST(DropParam, HandlesOfAnyWidthTravelAndAreToldFromTitles) {
    for (UINT_PTR h : {UINT_PTR(0x8000), UINT_PTR(0xFFFF), UINT_PTR(0x10000), UINT_PTR(0x12345678)}) {
        LPARAM p = DropCreationParam(reinterpret_cast<HDROP>(h));
        EXPECT_EQ(HIWORD(p), 0xFFFF) << h;
        EXPECT_EQ(reinterpret_cast<UINT_PTR>(DropFromCreationParam(p)), h) << h;
    }
    // A handle that fits 16 bits sits in the low word below the 0xFFFF marker.
    EXPECT_EQ(DropCreationParam(reinterpret_cast<HDROP>(0x8001)), LPARAM(0xFFFF8001u));
    EXPECT_EQ(DropFromCreationParam(0), nullptr);
    // Zero, and a value whose high word is not the marker, unpack to no drop handle.
    EXPECT_EQ(DropFromCreationParam(LPARAM(0x7FFE1234)), nullptr);
}

// Fixture that drops files on the main window's icon the way the desktop would.
class DropTest : public AddTaskTest {
protected:
    // Drops the files on the icon; action acts in the dialog the drop opens.
    void Drop(const std::vector<std::string> &files, const std::function<void(HWND)> &action) {
        Start();
        // Drops are taken only while the main window runs and accepts files.
        ASSERT_EQ(StartMainWindow(w), 1);
        DragAcceptFiles(w, TRUE);
        bool shown = false;
        // The action runs inside the dialog the drop opens; shown records that one appeared.
        win16::test::OnDialogShown([&](HWND d) {
            shown = true;
            action(d);
        });
        DropOnIcon(files);
        // The drop's work is queued, so messages are dispatched until the dialog has appeared.
        Pump([&] { return shown; });
        ASSERT_TRUE(shown);
    }
    // The drop itself, on the icon of a running main window.
    void DropOnIcon(const std::vector<std::string> &files) {
        QWidget *icon = win16::qt::IconWidgetOf(w);
        ASSERT_TRUE(icon);
        QMimeData data;
        QList<QUrl> urls;
        for (const std::string &f : files) urls.append(QUrl::fromLocalFile(QString::fromStdString(f)));
        data.setUrls(urls);
        // The enter event goes first, as a real drag delivers it before the drop.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(icon, &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(icon, &drop);
    }
    // Dispatches what the drop queued until done answers true, a bounded number of rounds.
    static void Pump(const std::function<bool()> &done) {
        MSG msg;
        // Each round drains the window messages, then Qt's events; 200 rounds bound a wait that
        // never ends.
        for (int i = 0; i < 200 && !done(); ++i) {
            while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
            QApplication::processEvents();
        }
    }
    // A field's whole text.
    static std::string Whole(HWND d, int id) {
        // Sized from the field's own length plus the terminating NUL, so texts longer than any
        // fixed buffer arrive in full.
        std::vector<char> text(size_t(GetWindowTextLength(GetDlgItem(d, id))) + 1);
        GetDlgItemText(d, id, text.data(), int(text.size()));
        return text.data();
    }
};

// A real drop on the icon: the main window opens the dialog for the first
// file. Its path holds a blank: the command quotes it, so the stored task
// starts that file and not a file named by the path's first word.
TEST_F(DropTest, ADroppedFileBecomesATaskForTodayAndNow) {
    SetTime(2026, 12, 16, 8, 42);  // a Wednesday
    // The first name holds a blank; the second file is dropped too but must not appear.
    std::string first = Path("run me.sh"), second = Path("other.sh");
    // The script writes "ran" into a file, so starting the stored command can be seen.
    std::ofstream(first) << "#!/bin/sh\necho ran > '" << Path("ran") << "'\n";
    // Made executable so the stored command can start it.
    std::filesystem::permissions(first, std::filesystem::perms::owner_all);
    std::ofstream(second) << "y";
    Drop({first, second}, [&](HWND d) {
        EXPECT_EQ(Text(d, 401), first);
        EXPECT_EQ(Text(d, 402), "\"" + first + "\"");
        // Only bit 3 is set for the Wednesday clock, stored as 0x08.
        for (int wd = 0; wd < 7; ++wd) EXPECT_EQ(IsDlgButtonChecked(d, kWeekdays[wd]), UINT(wd == 3)) << wd;
        EXPECT_EQ(Text(d, 435), "16");
        EXPECT_EQ(Text(d, 433), "08");
        EXPECT_EQ(Text(d, 434), "42");
        EXPECT_TRUE(Enabled(d, 426));
        win16::test::ClickDlgItem(d, 206);
        win16::test::ClickDlgItem(d, 1);
    });
    // Months 0xfff, weekday 0x08, 08:42, day 16, period 0 from button 206, and the quoted path as
    // the command.
    EXPECT_EQ(TaskLine(first), "0xfff,0x08,08:42,16,0,7,0,\"" + first + "\"");
    TaskEntry stored;
    ASSERT_EQ(ReadTask(first.c_str(), &stored), 1);
    // A WinExec return of 32 or more means the start succeeded.
    EXPECT_GE(reinterpret_cast<UINT_PTR>(WinExec(stored.command.c_str(), SW_SHOWMINNOACTIVE)), 32u);
    // Waits at most 500 rounds of 10 ms for the script's output.
    for (int i = 0; i < 500 && ReadFile("ran").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ReadFile("ran"), "ran\n");
}

// A path longer than a task line holds arrives whole; the store says what
// is too long, and a shorter command lets the task be stored under it.
TEST_F(DropTest, ALongPathArrivesWholeAndTheStoreSaysItIsTooLong) {
    SetTime(2026, 12, 16, 8, 42);
    // Two directory levels of 120 characters and a 40-character file name push the path past 280.
    std::string dir = Path(std::string(120, 'd')) + "/" + std::string(120, 'e');
    std::filesystem::create_directories(dir);
    std::string path = dir + "/" + std::string(40, 'f') + ".sh";
    ASSERT_GT(path.size(), 280u);
    std::ofstream(path) << "x";
    Drop({path}, [&](HWND d) {
        // No blank in the path, so the command is the bare path, not quoted.
        EXPECT_EQ(Whole(d, 401), path);
        EXPECT_EQ(Whole(d, 402), path);
        win16::test::ClickDlgItem(d, 1);
        EXPECT_TRUE(win16::test::DialogRunning(d));
        EXPECT_EQ(GetFocus(), GetDlgItem(d, 402));
        EXPECT_EQ(Whole(d, 401), path) << "nothing cut on the way";
        SetDlgItemText(d, 402, "short.sh");
        win16::test::ClickDlgItem(d, 1);
    });
    ASSERT_EQ(boxes.size(), 1u);
    // The 26-character prefix plus the path gives the line length the message must report.
    size_t line = 26 + path.size();
    EXPECT_EQ(boxes[0].text, FormatText("Command is too long: a task line holds at most 254 characters, this one "
                                        "would have %zu. Shorten the command by %zu characters.",
                                        line, line - 254));
    // With the short command the task is stored under the full path as its title.
    EXPECT_EQ(TaskLine(path), "0xfff,0x08,08:42,16,1,7,0,short.sh");
    EXPECT_EQ(LogMessages().back(), "`" + path + "' added to task list.");
}

// A double quote cannot be written inside a quoted command word: a path
// holding one, with a blank (the quotes would regroup it and start another
// path) or without (the start would fail on an unclosed quote), is refused
// with a box naming it, and no dialog offers a task that could not run.
TEST_F(DropTest, APathHoldingADoubleQuoteIsRefusedNamingItAndNothingIsStored) {
    Start();
    ASSERT_EQ(StartMainWindow(w), 1);
    DragAcceptFiles(w, TRUE);
    struct Row {
        const char *name;  // what the path shows
        std::string file;  // its last part
    };
    // Each row puts a double quote in a different place: a word with a blank, a lone quote, and a
    // folder name.
    const Row rows[] = {
        {"QuotedWordAndBlank", "say \"hi\".sh"},
        {"LoneQuote", "a\"b.sh"},
        {"QuoteInTheFolder", "dir\"x/run.sh"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::string path = Path(row.file);
        // Creates the quoted folder for the row whose quote is in the folder.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << "#!/bin/sh\n";
        std::string before = ReadFile("TIKORA.INI");
        bool shown = false;
        win16::test::OnDialogShown([&](HWND d) {
            shown = true;
            // Any dialog that appears is ended at once so the test cannot hang; shown records that
            // it appeared.
            EndDialog(d, 0);
        });
        size_t boxesBefore = boxes.size();
        DropOnIcon({path});
        // Pumped until one more box has been shown.
        Pump([&] { return boxes.size() > boxesBefore; });
        // The hook is cleared so a later row or test does not inherit it.
        win16::test::OnDialogShown({});
        ASSERT_EQ(boxes.size(), boxesBefore + 1);
        EXPECT_EQ(boxes.back().text, "Cannot start `" + path +
                                         "' from a task: its path holds a double quote (\"), which a task's command "
                                         "cannot escape. Rename the file or its folder, or start it from a script.");
        EXPECT_EQ(boxes.back().style, UINT(MB_OK | MB_ICONEXCLAMATION));
        EXPECT_FALSE(shown) << "no dialog offers the task";
        EXPECT_EQ(TaskLine(path), "<none>");
        // The task file is byte for byte as before the drop.
        EXPECT_EQ(ReadFile("TIKORA.INI"), before);
    }
}

}  // namespace
