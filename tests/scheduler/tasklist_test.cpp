// The task list dialog: the titles in file order, the count line, the
// clock, Delete, and the add-task dialog opened for a new or a listed task.
#include <sys/stat.h>

#include "fixture.h"
#include "tikora.h"
#include "win16/testing.h"

namespace {

class TaskListTest : public MainWindowTest {
protected:
    // Wraps the given entries under a "[Tasks]" header, so the INI file starts with that section;
    // an empty string gives an empty file with no header at all.
    void Start(const std::string &tasks = "") {
        MainWindowTest::Start(tasks.empty() ? "" : "[Tasks]\n" + tasks);
    }
    // Opens the list from the system menu, as the user does; action ends it.
    void Run(const std::function<void(HWND)> &action) {
        // The second lambda sends the menu command, and WithDialog hands the dialog that command
        // opens to the action, which must end it, usually by clicking Done (item 1).
        EXPECT_TRUE(WithDialog(action, [&] { SystemCommand(w, IDM_TASKS); }))
            << "the menu command opened no dialog";
    }
    static std::string Text(HWND d, int id) { return ItemText(d, id); }
    // Reads every line of list box 301 in display order; the 300-byte buffer holds each title, and
    // all titles here are far shorter.
    static std::vector<std::string> Lines(HWND d) {
        std::vector<std::string> out;
        auto n = int(SendDlgItemMessage(d, 301, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char buffer[300] = {};
            SendDlgItemMessage(d, 301, LB_GETTEXT, i, reinterpret_cast<LPARAM>(buffer));
            out.emplace_back(buffer);
        }
        return out;
    }
    // LB_GETCURSEL answers LB_ERR when nothing is selected, which the tests compare against.
    static int Selected(HWND d) { return int(SendDlgItemMessage(d, 301, LB_GETCURSEL, 0, 0)); }
    // Selecting a line and the notice the list sends for it.
    static void Select(HWND d, int line, WORD notice = LBN_SELCHANGE) {
        SendDlgItemMessage(d, 301, LB_SETCURSEL, WPARAM(line), 0);
        // A real list box sends its notice in the high word of wParam along with its own handle,
        // and the dialog reacts to that message, not to LB_SETCURSEL; a line of -1 clears the
        // selection before the notice goes out.
        SendMessage(d, WM_COMMAND, MAKELONG(301, notice), LPARAM(GetDlgItem(d, 301)));
    }
    static bool DeleteEnabled(HWND d) { return IsWindowEnabled(GetDlgItem(d, 303)); }
    std::string TaskLine(const std::string &title) {
        char buffer[400] = {};
        GetPrivateProfileString("Tasks", title.c_str(), "<none>", buffer, sizeof buffer, "TIKORA.INI");
        return buffer;
    }
};

// The titles are not in sorted order, so a list that sorted them would fail the file-order checks.
const char kThree[] = "Backup2=0xfff,0x01,01:00,00,0,7,0,b2.exe\n"
                      "Backup=0xfff,0x01,02:00,00,0,7,0,b.exe\n"
                      "#message=0xfff,0x01,03:00,00,0,7,0,hello\n";

TEST_F(TaskListTest, OpeningListsTheTitlesInFileOrderWithCountAndClock) {
    struct Row {
        const char *name;
        std::string tasks;
        std::vector<std::string> lines;
        const char *count;
    };
    // The count line says "tasks" even for one task.
    const Row rows[] = {
        {"empty", "", {}, "0 tasks in TIKORA.INI."},
        {"one", "Only=0xfff,0x01,01:00,00,0,7,0,a.exe\n", {"Only"}, "1 tasks in TIKORA.INI."},
        {"three, a bogus one too", kThree + std::string("Bad=1,2\n"), {"Backup2", "Backup", "#message", "Bad"},
         "4 tasks in TIKORA.INI."},
    };
    // The clock is frozen before the window starts, so item 305 shows exactly this time in every
    // round.
    SetTime(2026, 12, 16, 8, 5, 9);
    Start();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The list reads the file, not the loaded table.
        WriteFile("TIKORA.INI", row.tasks.empty() ? "" : "[Tasks]\n" + row.tasks);
        Run([&](HWND d) {
            EXPECT_EQ(Lines(d), row.lines);
            EXPECT_EQ(Text(d, 306), row.count);
            EXPECT_EQ(Text(d, 305), "Wed Dec 16 08:05:09 2026");
            EXPECT_EQ(Selected(d), LB_ERR);
            EXPECT_FALSE(DeleteEnabled(d));
            // Done ends each round's dialog, so the next loop pass can open it again.
            win16::test::ClickDlgItem(d, 1);
        });
    }
}

TEST_F(TaskListTest, TimerThreeRefreshesTheClockAndEscLeavesItOpen) {
    Start();
    SetTime(2026, 12, 16, 8, 0, 0);
    Run([&](HWND d) {
        EXPECT_EQ(Text(d, 305), "Wed Dec 16 08:00:00 2026");
        SetTime(2026, 12, 16, 8, 0, 10);
        // Timer id 3 reads the time again; between the two reads the clock moved ten seconds, and
        // the handler returns TRUE.
        EXPECT_EQ(SendMessage(d, WM_TIMER, 3, 0), TRUE);
        EXPECT_EQ(Text(d, 305), "Wed Dec 16 08:00:10 2026");
        win16::test::PressKey(d, VK_ESCAPE);
        // Escape leaves the dialog running; only Done ends it.
        EXPECT_TRUE(win16::test::DialogRunning(d));
        win16::test::ClickDlgItem(d, 1);
    });
}

TEST_F(TaskListTest, ADesktopsCloseRequestEndsItAsDoneDoes) {
    Start();
    // Only SC_CLOSE is sent, so Run returns only if the close request alone ended the dialog.
    Run([&](HWND d) { SendMessage(d, WM_SYSCOMMAND, SC_CLOSE, 0); });
}

TEST_F(TaskListTest, DeleteRemovesTheSelectedTaskWithoutAsking) {
    Start(kThree);
    EXPECT_EQ(TaskCount, 3);
    Run([&](HWND d) {
        // Chosen by the program: the list tells nobody, Delete stays off
        // until the list's next notice, here the loss of the focus.
        SendDlgItemMessage(d, 301, LB_SETCURSEL, 1, 0);
        EXPECT_FALSE(DeleteEnabled(d));
        SetFocus(GetDlgItem(d, 1));
        EXPECT_TRUE(DeleteEnabled(d));
        ASSERT_TRUE(win16::test::ClickDlgItem(d, 303));
        EXPECT_EQ(Lines(d), (std::vector<std::string>{"Backup2", "#message"}));
        EXPECT_EQ(Text(d, 306), "2 tasks in TIKORA.INI.");
        EXPECT_EQ(Selected(d), LB_ERR);
        // After the deletion nothing is selected, yet Delete stays enabled until the list sends
        // its next notice.
        EXPECT_TRUE(DeleteEnabled(d)) << "the deletion itself does not gray it";
        // Nothing selected: a second press does nothing.
        ASSERT_TRUE(win16::test::ClickDlgItem(d, 303));
        EXPECT_EQ(Lines(d).size(), 2u);
        // Moving the focus back to the list sends LBN_SETFOCUS with no selection, and that
        // disables Delete.
        SetFocus(GetDlgItem(d, 301));
        EXPECT_FALSE(DeleteEnabled(d));
        win16::test::ClickDlgItem(d, 1);
    });
    // No message box: the deletion asks for no confirmation.
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(TaskLine("Backup"), "<none>");
    EXPECT_EQ(TaskLine("Backup2"), "0xfff,0x01,01:00,00,0,7,0,b2.exe");
    EXPECT_EQ(TaskCount, 2);
    EXPECT_EQ(LogMessages().back(), "Task `Backup' deleted.");
}

// A file made read-only is left alone by every profile write: the title
// whose entry stays stays in the list, and the user hears why.
TEST_F(TaskListTest, ATaskThatCannotBeDeletedStaysListedAndTheReasonIsReported) {
    Start(kThree);
    // With the INI read-only, the profile write that deletes "Backup" fails; ErrorLevel 0 makes
    // the failure show in a message box as well as in the log, as the checks after the dialog
    // expect.
    ASSERT_EQ(chmod(Path("TIKORA.INI").c_str(), 0444), 0);
    ErrorLevel = 0;
    Run([&](HWND d) {
        Select(d, 1);
        ASSERT_TRUE(win16::test::ClickDlgItem(d, 303));
        EXPECT_EQ(Lines(d), (std::vector<std::string>{"Backup2", "Backup", "#message"}));
        EXPECT_EQ(Text(d, 306), "3 tasks in TIKORA.INI.");
        win16::test::ClickDlgItem(d, 1);
    });
    // The write bit is given back before the ASSERTs, so a failed assertion cannot leave the file
    // read-only.
    chmod(Path("TIKORA.INI").c_str(), 0644);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Couldn't delete task `Backup' (Permission denied).");
    EXPECT_EQ(TaskLine("Backup"), "0xfff,0x01,02:00,00,0,7,0,b.exe");
    EXPECT_EQ(LogMessages().back(), "Couldn't delete task `Backup' (Permission denied).");
}

// Each row starts from a disabled Delete, so the state checked afterwards comes from that row's
// notice alone; notice 99 stands for any code the dialog does not handle, and it leaves the button
// as it was.
TEST_F(TaskListTest, EveryListNoticeButADoubleClickSetsDeleteFromTheSelection) {
    struct Row {
        const char *name;
        WORD notice;
        int line;      // selected before the notice (-1: none)
        bool enabled;  // Delete afterwards, from disabled
    };
    const Row rows[] = {
        {"selection changed", LBN_SELCHANGE, 1, true},   {"selection cancelled", LBN_SELCANCEL, -1, false},
        {"focus gained", LBN_SETFOCUS, 0, true},         {"focus lost", LBN_KILLFOCUS, 2, true},
        {"focus lost, none chosen", LBN_KILLFOCUS, -1, false},
        {"another notice", 99, 1, false},
    };
    Start(kThree);
    Run([&](HWND d) {
        for (const Row &row : rows) {
            SCOPED_TRACE(row.name);
            EnableWindow(GetDlgItem(d, 303), FALSE);
            Select(d, row.line, row.notice);
            EXPECT_EQ(DeleteEnabled(d), row.enabled);
        }
        // Back from enabled to disabled too.
        EnableWindow(GetDlgItem(d, 303), TRUE);
        Select(d, -1, LBN_SELCANCEL);
        EXPECT_FALSE(DeleteEnabled(d));
        win16::test::ClickDlgItem(d, 1);
    });
}

TEST_F(TaskListTest, DoubleClickOpensTheEditorForThatTaskAndReloadsAfter) {
    Start(kThree);
    Run([&](HWND d) {
        bool edited = false;
        // The handler runs when the editor dialog appears; "02" in item 433 is the 02:00 of
        // Backup's entry, and item 426 is disabled for a listed task but enabled for a new one.
        win16::test::OnDialogShown([&](HWND editor) {
            edited = true;
            EXPECT_EQ(Text(editor, 401), "Backup");
            EXPECT_EQ(Text(editor, 433), "02");
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(editor, 426)));
            SetDlgItemText(editor, 401, "Renamed");
            win16::test::ClickDlgItem(editor, 1);
        });
        ASSERT_TRUE(win16::test::DoubleClickListItem(d, 301, 1));
        EXPECT_TRUE(edited);
        // Saving under a new title adds "Renamed" as a new entry at the end of the file, and
        // "Backup" stays in the list; the list is reloaded and its selection cleared.
        EXPECT_EQ(Lines(d), (std::vector<std::string>{"Backup2", "Backup", "#message", "Renamed"}));
        EXPECT_EQ(Selected(d), LB_ERR);
        win16::test::ClickDlgItem(d, 1);
    });
}

TEST_F(TaskListTest, ATaskGoneSinceTheListWasReadIsBogusAndLeavesTheList) {
    Start(kThree);
    Run([&](HWND d) {
        // Removes the entry behind the dialog's back; double-clicking the stale title finds no
        // entry, which gives "Bogus task." and drops the title from the list.
        WritePrivateProfileString("Tasks", "Backup", nullptr, "TIKORA.INI");
        ASSERT_TRUE(win16::test::DoubleClickListItem(d, 301, 1));
        EXPECT_EQ(Lines(d), (std::vector<std::string>{"Backup2", "#message"}));
        win16::test::ClickDlgItem(d, 1);
    });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Bogus task.");
}

TEST_F(TaskListTest, AddOpensANewTaskEditorAndTheNewTitleStandsInFileOrder) {
    Start(kThree);
    Run([&](HWND d) {
        bool added = false;
        win16::test::OnDialogShown([&](HWND editor) {
            added = true;
            EXPECT_EQ(Text(editor, 401), "");
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(editor, 426)));
            EXPECT_TRUE(win16::test::TypeIntoDlgItem(editor, 401, "Fresh"));
            EXPECT_TRUE(win16::test::TypeIntoDlgItem(editor, 402, "fresh.exe"));
            win16::test::ClickDlgItem(editor, 1);
        });
        ASSERT_TRUE(win16::test::ClickDlgItem(d, 302));
        EXPECT_TRUE(added);
        // "Fresh" goes last, after "#message", because the file keeps the order in which entries
        // were written.
        EXPECT_EQ(Lines(d), (std::vector<std::string>{"Backup2", "Backup", "#message", "Fresh"}));
        EXPECT_EQ(Text(d, 306), "4 tasks in TIKORA.INI.");
        win16::test::ClickDlgItem(d, 1);
    });
    EXPECT_EQ(TaskCount, 4);
    EXPECT_EQ(LogMessages().back(), "`Fresh' added to task list.");
}

}  // namespace
