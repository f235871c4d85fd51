// Modal dialogs from templates: layout in dialog units, WM_INITDIALOG and
// the first focus, check boxes and radio groups, the dialog keyboard, edit
// fields, list boxes, and the modal loop (owner disabled, timers served).
#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QWidget>

#include <iterator>

#include "fixture.h"
#include "win16/dialog.h"
#include "win16/qt.h"

using namespace usertest;

namespace {

const DLGITEM kItems[] = {
    {10, DI_LTEXT, "Name:", 4, 4, 40, 8, 0},
    {11, DI_EDIT, "", 4, 14, 80, 12, WS_BORDER | WS_TABSTOP | ES_UPPERCASE | ES_AUTOHSCROLL},
    {12, DI_GROUPBOX, "Pick", 4, 30, 80, 44, WS_GROUP},
    {13, DI_AUTORADIOBUTTON, "&One", 8, 40, 60, 10, WS_TABSTOP},
    {14, DI_AUTORADIOBUTTON, "&Two", 8, 50, 60, 10, 0},
    {15, DI_AUTORADIOBUTTON, "T&hree", 8, 60, 60, 10, 0},
    {16, DI_AUTOCHECKBOX, "&Check", 90, 40, 60, 10, WS_GROUP | WS_TABSTOP},
    {17, DI_AUTORADIOBUTTON, "&Other", 90, 52, 60, 10, WS_GROUP},
    {1, DI_DEFPUSHBUTTON, "OK", 90, 4, 40, 14, WS_GROUP | WS_TABSTOP},
    {2, DI_BUTTON, "Cancel", 90, 20, 40, 14, WS_TABSTOP},
    {18, DI_BUTTON, "&Apply", 140, 4, 40, 14, WS_TABSTOP | WS_DISABLED},
    {19, DI_LISTBOX, "", 140, 20, 50, 50, WS_BORDER | WS_TABSTOP | LBS_NOTIFY | LBS_SORT},
};
const DLGTEMPLATE kTest = {"Test Dialog", "Helv", 8, 10, 10, 200, 80,
                           DS_MODALFRAME | WS_POPUP | WS_CAPTION, kItems, int(std::size(kItems))};
const DLGTEMPLATE kLarge = {"Large", "Helv", 16, 10, 10, 200, 80,
                            DS_MODALFRAME | WS_POPUP | WS_CAPTION, kItems, int(std::size(kItems))};

// What the dialog procedure saw, and how it answers.
struct Seen {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Seen> seen;
std::function<BOOL(HWND, UINT, WPARAM, LPARAM)> body;

BOOL TestDlgProc(HWND d, UINT msg, WPARAM wParam, LPARAM lParam) {
    seen.push_back({msg, wParam, lParam});
    return body ? body(d, msg, wParam, lParam) : (msg == WM_INITDIALOG);
}

// Ends on any command of ids 1 and 2 with that id.
BOOL EndsOnOkCancel(HWND d, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_INITDIALOG) return TRUE;
    if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(d, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

class DialogTest : public UserTest {
protected:
    void SetUp() override {
        UserTest::SetUp();
        RegisterDialogTemplate("dlgTest", &kTest);
        RegisterDialogTemplate("dlgLarge", &kLarge);
        seen.clear();
        body = nullptr;
        owner = Make();
        ShowWindow(owner, SW_SHOWNORMAL);
    }
    void TearDown() override {
        body = nullptr;
        UserTest::TearDown();
    }

    // Runs dlgTest; action acts as the user and must end the dialog.
    int Run(const std::function<void(HWND)> &action, const char *name = "dlgTest", LPARAM param = 0) {
        win16::test::OnDialogShown([&](HWND d) {
            shown = d;
            action(d);
            if (win16::test::DialogRunning(d)) {
                ADD_FAILURE() << "the dialog was left running";
                EndDialog(d, -2);
            }
        });
        return DialogBoxParam(nullptr, name, owner, TestDlgProc, param);
    }

    std::vector<int> Commands() const {
        std::vector<int> ids;
        for (const Seen &s : seen)
            if (s.msg == WM_COMMAND && HIWORD(s.wParam) == BN_CLICKED) ids.push_back(short(LOWORD(s.wParam)));
        return ids;
    }

    HWND owner = nullptr;
    HWND shown = nullptr;
};

int MulDivRound(int a, int b, int c) { return (a * b + c / 2) / c; }

TEST_F(DialogTest, ControlsAreLaidOutInDialogUnitsOfTheTemplateFont) {
    struct Row {
        const char *name;  // template
        int points;        // its font size
    };
    for (Row row : {Row{"dlgTest", 8}, Row{"dlgLarge", 16}}) {
        SCOPED_TRACE(row.name);
        QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setPointSize(row.points);
        QFontMetrics fm(font);
        int bx = (fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") + 26) / 52;
        int by = fm.height();
        Run([&](HWND d) {
            RECT client;
            GetClientRect(d, &client);
            EXPECT_EQ(client.right, MulDivRound(200, bx, 4));
            EXPECT_EQ(client.bottom, MulDivRound(80, by, 8));
            for (const DLGITEM &item : kItems) {
                SCOPED_TRACE(item.id);
                QWidget *w = win16::qt::WidgetOf(GetDlgItem(d, item.id));
                ASSERT_TRUE(w);
                EXPECT_EQ(w->geometry(), QRect(MulDivRound(item.x, bx, 4), MulDivRound(item.y, by, 8),
                                               MulDivRound(item.cx, bx, 4), MulDivRound(item.cy, by, 8)));
                EXPECT_EQ(w->font().pointSize(), row.points);
            }
            EndDialog(d, 0);
        }, row.name);
    }
}

TEST_F(DialogTest, InitDialogGetsTheParamAndTheFocusGoesToTheFirstTabStop) {
    struct Row {
        const char *name;
        bool procSetsFocus;  // the procedure focuses Cancel and returns 0
        int focusId;         // where the focus is when the dialog shows
    };
    for (Row row : {Row{"system focuses", false, 11}, Row{"procedure focuses", true, 2}}) {
        SCOPED_TRACE(row.name);
        seen.clear();
        body = [&](HWND d, UINT msg, WPARAM, LPARAM) -> BOOL {
            if (msg != WM_INITDIALOG) return FALSE;
            if (!row.procSetsFocus) return TRUE;
            SetFocus(GetDlgItem(d, 2));
            return FALSE;
        };
        HWND focused = nullptr;
        Run([&](HWND d) {
            focused = GetFocus();
            EXPECT_EQ(focused, GetDlgItem(d, row.focusId));
            EndDialog(d, 0);
        }, "dlgTest", 1234);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen[0].msg, UINT(WM_INITDIALOG)) << "the first message the procedure hears";
        EXPECT_EQ(seen[0].lParam, 1234);
        EXPECT_FALSE(IsWindow(shown)) << "gone once it returns";
    }
}

TEST_F(DialogTest, AutoRadioButtonsCheckWithinTheirGroupOnly) {
    Run([&](HWND d) {
        CheckDlgButton(d, 17, BST_CHECKED);
        EXPECT_TRUE(win16::test::ClickDlgItem(d, 13));
        EXPECT_EQ(IsDlgButtonChecked(d, 13), 1u);
        EXPECT_TRUE(win16::test::ClickDlgItem(d, 14));
        EXPECT_EQ(IsDlgButtonChecked(d, 13), 0u);
        EXPECT_EQ(IsDlgButtonChecked(d, 14), 1u);
        EXPECT_EQ(IsDlgButtonChecked(d, 17), 1u) << "another group";
        win16::test::ClickDlgItem(d, 14);
        EXPECT_EQ(IsDlgButtonChecked(d, 14), 1u) << "a click never unchecks a radio button";
        win16::test::ClickDlgItem(d, 16);
        EXPECT_EQ(IsDlgButtonChecked(d, 16), 1u);
        win16::test::ClickDlgItem(d, 16);
        EXPECT_EQ(IsDlgButtonChecked(d, 16), 0u);
        EndDialog(d, 0);
    });
    EXPECT_EQ(Commands(), (std::vector<int>{13, 14, 14, 16, 16}));
}

TEST_F(DialogTest, ProgramChecksSendNoCommand) {
    Run([&](HWND d) {
        EXPECT_TRUE(CheckRadioButton(d, 13, 15, 15));
        EXPECT_EQ(IsDlgButtonChecked(d, 13), 0u);
        EXPECT_EQ(IsDlgButtonChecked(d, 15), 1u);
        CheckRadioButton(d, 13, 15, 13);
        EXPECT_EQ(IsDlgButtonChecked(d, 15), 0u);
        EXPECT_EQ(IsDlgButtonChecked(d, 13), 1u);
        EXPECT_EQ(IsDlgButtonChecked(d, 99), 0u) << "no such control";
        EndDialog(d, 0);
    });
    EXPECT_TRUE(Commands().empty());
}

TEST_F(DialogTest, ACommandCarriesTheControl) {
    HWND sender = nullptr, control = nullptr;
    body = [&](HWND d, UINT msg, WPARAM wParam, LPARAM lParam) -> BOOL {
        if (msg == WM_COMMAND && LOWORD(wParam) == 16) sender = reinterpret_cast<HWND>(lParam);
        return msg == WM_INITDIALOG;
    };
    Run([&](HWND d) {
        control = GetDlgItem(d, 16);
        win16::test::ClickDlgItem(d, 16);
        EndDialog(d, 0);
    });
    EXPECT_NE(control, nullptr);
    EXPECT_EQ(sender, control);
    EXPECT_EQ(GetDlgCtrlID(control), 0) << "gone with its dialog";
}

TEST_F(DialogTest, EnterAndEscape) {
    struct Row {
        const char *name;
        int focusId;   // focused before the key
        int key;       // the key
        int expected;  // the command (and so the dialog's result)
    };
    const Row rows[] = {
        {"Enter in an edit presses the default button", 11, VK_RETURN, IDOK},
        {"Enter on a check box presses the default button", 16, VK_RETURN, IDOK},
        {"Enter on a push button presses that one", 2, VK_RETURN, IDCANCEL},
        {"Escape is Cancel", 11, VK_ESCAPE, IDCANCEL},
        {"Escape on the default button is Cancel", 1, VK_ESCAPE, IDCANCEL},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        seen.clear();
        body = [](HWND d, UINT m, WPARAM w, LPARAM l) { return EndsOnOkCancel(d, m, w, l); };
        int result = Run([&](HWND d) {
            SetFocus(GetDlgItem(d, row.focusId));
            win16::test::PressKey(d, row.key);
        });
        EXPECT_EQ(result, row.expected);
        EXPECT_EQ(Commands(), std::vector<int>{row.expected});
    }
}

TEST_F(DialogTest, EnterOnADisabledDefaultButtonDoesNothing) {
    body = [](HWND d, UINT m, WPARAM w, LPARAM l) { return EndsOnOkCancel(d, m, w, l); };
    Run([&](HWND d) {
        EnableWindow(GetDlgItem(d, IDOK), FALSE);
        SetFocus(GetDlgItem(d, 11));
        win16::test::PressKey(d, VK_RETURN);
        EXPECT_TRUE(win16::test::DialogRunning(d));
        EndDialog(d, 0);
    });
    EXPECT_TRUE(Commands().empty());
}

TEST_F(DialogTest, TabVisitsEnabledTabStopsAndArrowsMoveWithinTheGroup) {
    std::vector<int> visited;
    Run([&](HWND d) {
        for (int i = 0; i < 6; ++i) {
            win16::test::PressKey(d, VK_TAB);
            visited.push_back(GetDlgCtrlID(GetFocus()));
        }
        SetFocus(GetDlgItem(d, 13));
        win16::test::PressKey(d, VK_DOWN);
        EXPECT_EQ(GetFocus(), GetDlgItem(d, 14));
        EXPECT_EQ(IsDlgButtonChecked(d, 14), 1u) << "a radio button reached by an arrow is chosen";
        win16::test::PressKey(d, VK_UP);
        win16::test::PressKey(d, VK_UP);
        EXPECT_EQ(GetFocus(), GetDlgItem(d, 15)) << "wraps within the group";
        EndDialog(d, 0);
    });
    // From the edit: the radio group's tab stop, the check box, OK, Cancel,
    // (Apply is disabled) the list, and round to the edit.
    EXPECT_EQ(visited, (std::vector<int>{13, 16, 1, 2, 19, 11}));
    EXPECT_EQ(Commands(), (std::vector<int>{14, 13, 15}));
}

TEST_F(DialogTest, AnUppercaseEditCapitalisesTypedLettersOnly) {
    std::string typed, set, limited;
    Run([&](HWND d) {
        EXPECT_TRUE(win16::test::TypeIntoDlgItem(d, 11, "new.log1"));
        char buffer[64];
        GetDlgItemText(d, 11, buffer, sizeof buffer);
        typed = buffer;
        SetDlgItemText(d, 11, "set.log");
        GetDlgItemText(d, 11, buffer, sizeof buffer);
        set = buffer;
        SetDlgItemText(d, 11, "");
        SendDlgItemMessage(d, 11, EM_LIMITTEXT, 5, 0);
        win16::test::TypeIntoDlgItem(d, 11, "abcdefgh");
        GetDlgItemText(d, 11, buffer, sizeof buffer);
        limited = buffer;
        EndDialog(d, 0);
    });
    EXPECT_EQ(typed, "NEW.LOG1");
    EXPECT_EQ(set, "set.log") << "the program's text stays as given";
    EXPECT_EQ(limited, "ABCDE");
}

TEST_F(DialogTest, DisabledControlsTakeNoInput) {
    Run([&](HWND d) {
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 18)));
        EXPECT_FALSE(win16::test::ClickDlgItem(d, 18));
        EXPECT_FALSE(EnableWindow(GetDlgItem(d, 11), FALSE));
        EXPECT_FALSE(win16::test::TypeIntoDlgItem(d, 11, "x"));
        EXPECT_TRUE(EnableWindow(GetDlgItem(d, 18), TRUE)) << "answers that it was disabled";
        EXPECT_TRUE(win16::test::ClickDlgItem(d, 18));
        EndDialog(d, 0);
    });
    EXPECT_EQ(Commands(), std::vector<int>{18});
}

TEST_F(DialogTest, DialogItemNumbers) {
    struct Row {
        const char *text;
        BOOL isSigned;
        BOOL translated;
        UINT value;
    };
    const Row rows[] = {
        {"42", FALSE, TRUE, 42},          {"-7", TRUE, TRUE, UINT(-7)}, {"-7", FALSE, FALSE, 0},
        {"12a", TRUE, FALSE, 0},          {"", TRUE, FALSE, 0},         {" 9 ", FALSE, TRUE, 9},
        {"4294967296", FALSE, FALSE, 0},
    };
    Run([&](HWND d) {
        for (const Row &row : rows) {
            SCOPED_TRACE(row.text);
            SetDlgItemText(d, 11, row.text);
            BOOL ok = -1;
            EXPECT_EQ(GetDlgItemInt(d, 11, &ok, row.isSigned), row.value);
            EXPECT_EQ(ok, row.translated);
        }
        SetDlgItemInt(d, 11, UINT(-12), TRUE);
        char buffer[16];
        GetDlgItemText(d, 11, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, "-12");
        EndDialog(d, 0);
    });
}

TEST_F(DialogTest, ListBoxMessages) {
    Run([&](HWND d) {
        for (const char *s : {"pear", "apple", "Fig"}) SendDlgItemMessage(d, 19, LB_ADDSTRING, 0, LPARAM(s));
        EXPECT_EQ(SendDlgItemMessage(d, 19, LB_GETCOUNT, 0, 0), 3);
        std::vector<std::string> order;
        for (int i = 0; i < 3; ++i) {
            char buffer[16] = {};
            EXPECT_EQ(SendDlgItemMessage(d, 19, LB_GETTEXTLEN, i, 0),
                      SendDlgItemMessage(d, 19, LB_GETTEXT, i, LPARAM(buffer)));
            order.push_back(buffer);
        }
        EXPECT_EQ(order, (std::vector<std::string>{"apple", "Fig", "pear"})) << "sorted, case ignored";
        EXPECT_EQ(SendDlgItemMessage(d, 19, LB_GETCURSEL, 0, 0), LB_ERR);
        EXPECT_EQ(SendDlgItemMessage(d, 19, LB_SETCURSEL, 1, 0), 1);
        EXPECT_EQ(SendDlgItemMessage(d, 19, LB_GETCURSEL, 0, 0), 1);
        EXPECT_EQ(SendDlgItemMessage(d, 19, LB_SETCURSEL, 7, 0), LB_ERR);
        EXPECT_EQ(SendDlgItemMessage(d, 19, LB_GETTEXT, 7, 0), LB_ERR);
        SendDlgItemMessage(d, 19, LB_RESETCONTENT, 0, 0);
        EXPECT_EQ(SendDlgItemMessage(d, 19, LB_GETCOUNT, 0, 0), 0);
        EXPECT_EQ(SendDlgItemMessage(d, 19, LB_GETCURSEL, 0, 0), LB_ERR);
        EndDialog(d, 0);
    });
    for (const Seen &s : seen)
        EXPECT_FALSE(s.msg == WM_COMMAND && LOWORD(s.wParam) == 19) << "the program's changes notify nobody";
}

TEST_F(DialogTest, TheOwnerIsDisabledWhileTheDialogRunsAndTimersKeepFiring) {
    int ticks = 0;
    bool ownerEnabledInside = true;
    bool modal = false;
    HWND parent = nullptr;
    HWND dialog = nullptr;
    handler = [&](HWND w, UINT msg, WPARAM, LPARAM, LRESULT *) {
        if (msg == WM_TIMER && w == owner && ++ticks == 3) EndDialog(dialog, 99);
        return false;
    };
    SetTimer(owner, 7, 20, nullptr);
    win16::test::OnDialogShown([&](HWND d) {
        dialog = d;
        ownerEnabledInside = IsWindowEnabled(owner) || win16::qt::WidgetOf(owner)->isEnabled();
        modal = win16::qt::WidgetOf(d)->windowModality() == Qt::ApplicationModal &&
                win16::qt::WidgetOf(d)->isVisible();
        parent = GetParent(d);
    });
    int result = DialogBox(nullptr, "dlgTest", owner, TestDlgProc);
    KillTimer(owner, 7);
    EXPECT_EQ(result, 99);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(ownerEnabledInside);
    EXPECT_TRUE(modal);
    EXPECT_EQ(parent, owner);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_TRUE(win16::qt::WidgetOf(owner)->isEnabled());
    auto enables = Of(WM_ENABLE, owner);
    ASSERT_EQ(enables.size(), 2u);
    EXPECT_EQ(enables[0].wParam, WPARAM(FALSE));
    EXPECT_EQ(enables[1].wParam, WPARAM(TRUE));
    EXPECT_FALSE(IsWindow(dialog));
}

TEST_F(DialogTest, AnOwnerDisabledBeforeStaysDisabled) {
    EnableWindow(owner, FALSE);
    Run([](HWND d) { EndDialog(d, 0); });
    EXPECT_FALSE(IsWindowEnabled(owner));
}

TEST_F(DialogTest, EndingInsideInitDialogNeverShowsTheDialog) {
    body = [](HWND d, UINT msg, WPARAM, LPARAM) -> BOOL {
        if (msg == WM_INITDIALOG) EndDialog(d, 5);
        return TRUE;
    };
    bool shownHook = false;
    win16::test::OnDialogShown([&](HWND) { shownHook = true; });
    EXPECT_EQ(DialogBox(nullptr, "dlgTest", owner, TestDlgProc), 5);
    EXPECT_FALSE(shownHook);
    EXPECT_TRUE(Of(WM_ENABLE, owner).empty());
    win16::test::OnDialogShown(nullptr);
}

TEST_F(DialogTest, AnUnknownTemplateFails) {
    EXPECT_EQ(DialogBox(nullptr, "dlgNoSuch", owner, TestDlgProc), -1);
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(DialogTest, TheProgramsEndEndsTheDialogAndReachesTheOuterLoop) {
    win16::test::OnDialogShown([](HWND) { PostQuitMessage(3); });
    int result = DialogBox(nullptr, "dlgTest", owner, TestDlgProc);
    EXPECT_EQ(result, -1);
    MSG m;
    EXPECT_FALSE(GetMessage(&m, nullptr, 0, 0));
    EXPECT_EQ(m.wParam, WPARAM(3));
}

TEST_F(DialogTest, DialogTextShowsCaptionAndControls) {
    std::string text;
    Run([&](HWND d) {
        SetDlgItemText(d, 11, "typed");
        text = win16::test::DialogText(d);
        EndDialog(d, 0);
    });
    EXPECT_EQ(text, "Test Dialog\nName:\ntyped\nPick\n&One\n&Two\nT&hree\n&Check\n&Other\nOK\nCancel\n&Apply");
}

}  // namespace
