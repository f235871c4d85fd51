// Modal dialogs from templates: layout in dialog units, WM_INITDIALOG and
// the first focus, check boxes and radio groups, the dialog keyboard, edit
// fields and their selection, list boxes and their notices, drop-down
// lists, static text alignment, and the modal loop (owner disabled, timers
// served).
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>

#include <iterator>

#include "fixture.h"
#include "win16/dialog.h"
#include "win16/testing.h"
#include "user/qt.h"

using namespace usertest;

namespace {

// Each item gives id, kind, text, position and size in dialog units, and style. WS_GROUP starts a
// group, so 13 to 15 form one radio group and 17 stands alone in its own; the tab stops are 11,
// 13, 16, 1, 2, 18 (disabled) and 19, and "&" marks the mnemonic letter.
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
// kTest and kLarge share the same items and differ only in font size, 8 against 16 points, so the
// layout test can check that dialog units scale with the font.
const DLGTEMPLATE kTest = {"Test Dialog", "Helv", 8, 10, 10, 200, 80,
                           DS_MODALFRAME | WS_POPUP | WS_CAPTION, kItems, int(std::size(kItems))};
const DLGTEMPLATE kLarge = {"Large", "Helv", 16, 10, 10, 200, 80,
                            DS_MODALFRAME | WS_POPUP | WS_CAPTION, kItems, int(std::size(kItems))};

// Drop-down lists, list boxes with and without notices, the three static
// text alignments.
const DLGITEM kMoreItems[] = {
    {20, DI_EDIT, "", 4, 4, 80, 12, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
    {21, DI_COMBOBOX, "", 4, 20, 80, 60, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP},
    {22, DI_COMBOBOX, "", 90, 20, 80, 60, CBS_DROPDOWNLIST | CBS_SORT | WS_TABSTOP},
    {23, DI_LISTBOX, "", 90, 40, 50, 40, WS_BORDER | WS_TABSTOP | LBS_NOTIFY},
    {24, DI_LISTBOX, "", 146, 40, 50, 40, WS_BORDER | WS_TABSTOP},
    {25, DI_LTEXT, "ab", 4, 84, 100, 8, 0},
    {26, DI_CTEXT, "ab", 4, 94, 100, 8, 0},
    {27, DI_RTEXT, "ab", 4, 104, 100, 8, 0},
    {1, DI_DEFPUSHBUTTON, "OK", 150, 100, 40, 14, WS_TABSTOP},
};
// The template for the drop-down, edit selection, static alignment and list box notice tests.
const DLGTEMPLATE kMore = {"More", "Helv", 8, 10, 10, 200, 120,
                           DS_MODALFRAME | WS_POPUP | WS_CAPTION, kMoreItems, int(std::size(kMoreItems))};

// A combo box kind the layer does not make.
const DLGITEM kEditableComboItems[] = {
    {30, DI_COMBOBOX, "", 4, 4, 80, 60, CBS_DROPDOWN | WS_TABSTOP},
    {1, DI_DEFPUSHBUTTON, "OK", 90, 4, 40, 14, WS_TABSTOP},
};
// Its CBS_DROPDOWN combo box, id 30, is expected to be left out of the dialog while the OK button
// is still made.
const DLGTEMPLATE kEditableCombo = {"Editable", "Helv", 8, 10, 10, 140, 70, DS_MODALFRAME | WS_POPUP | WS_CAPTION,
                                    kEditableComboItems, int(std::size(kEditableComboItems))};

// What the dialog procedure saw, and how it answers.
struct Seen {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};
// Every message TestDlgProc receives, in order; cleared in SetUp and again by tests that want only
// what follows a given step.
std::vector<Seen> seen;
// The test's own answer for the procedure; when empty, TestDlgProc answers TRUE to WM_INITDIALOG
// and FALSE to everything else.
std::function<BOOL(HWND, UINT, WPARAM, LPARAM)> body;

// Records the message before body runs, so seen holds each message whatever body answers,
// WM_INITDIALOG included.
BOOL TestDlgProc(HWND d, UINT msg, WPARAM wParam, LPARAM lParam) {
    seen.push_back({msg, wParam, lParam});
    return body ? body(d, msg, wParam, lParam) : (msg == WM_INITDIALOG);
}

// Ends on any command of ids 1 and 2 with that id.
BOOL EndsOnOkCancel(HWND d, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_INITDIALOG) return TRUE;
    // The control id becomes the dialog's result, so Enter on OK ends with IDOK and Escape ends
    // with IDCANCEL.
    if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(d, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

// Registers the four templates that many tests share and gives each test a visible owner window,
// made through UserTest's Make.
class DialogTest : public UserTest {
protected:
    void SetUp() override {
        UserTest::SetUp();
        RegisterDialogTemplate("dlgTest", &kTest);
        RegisterDialogTemplate("dlgLarge", &kLarge);
        RegisterDialogTemplate("dlgMore", &kMore);
        RegisterDialogTemplate("dlgEditableCombo", &kEditableCombo);
        seen.clear();
        body = nullptr;
        owner = Make();
        ShowWindow(owner, SW_SHOWNORMAL);
    }
    void TearDown() override {
        // Cleared here as well, so a lambda that captured a finished test's locals can never be
        // called by a later dialog.
        body = nullptr;
        UserTest::TearDown();
    }

    // Runs dlgTest; action acts as the user and must end the dialog.
    int Run(const std::function<void(HWND)> &action, const char *name = "dlgTest", LPARAM param = 0) {
        // The hook runs action once the dialog is shown, from inside the modal loop;
        // DialogBoxParam returns only after EndDialog. If action leaves the dialog running, it is
        // ended with -2 and the test fails rather than blocking.
        win16::test::OnDialogShown([&](HWND d) {
            shown = d;
            action(d);
            if (win16::test::DialogRunning(d)) {
                ADD_FAILURE() << "the dialog was left running";
                EndDialog(d, -2);
            }
        });
        // param reaches the procedure as the lParam of WM_INITDIALOG.
        return DialogBoxParam(nullptr, name, owner, TestDlgProc, param);
    }

    // The notification codes one control sent, in order.
    std::vector<int> Notices(int id) const {
        // In a WM_COMMAND from a control, LOWORD of wParam is the id and HIWORD is the
        // notification code.
        std::vector<int> codes;
        for (const Seen &s : seen)
            if (s.msg == WM_COMMAND && LOWORD(s.wParam) == id) codes.push_back(HIWORD(s.wParam));
        return codes;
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

// Rounds a * b / c to the nearest integer for positive values: MulDivRound(80, 13, 8) is (1040 +
// 4) / 8 = 130.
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
        // The horizontal base unit is the average width of the 52 letters, rounded: an advance of
        // 312 gives (312 + 26) / 52 = 6. A dialog unit is then bx / 4 pixels across and by / 8
        // pixels down.
        int bx = (fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") + 26) / 52;
        int by = fm.height();
        Run([&](HWND d) {
            RECT client;
            GetClientRect(d, &client);
            // The client area is the template's 200 by 80 dialog units converted with these units.
            EXPECT_EQ(client.right, MulDivRound(200, bx, 4));
            EXPECT_EQ(client.bottom, MulDivRound(80, by, 8));
            for (const DLGITEM &item : kItems) {
                SCOPED_TRACE(item.id);
                QWidget *w = win16::qt::WidgetOf(GetDlgItem(d, item.id));
                ASSERT_TRUE(w);
                QRect wanted(MulDivRound(item.x, bx, 4), MulDivRound(item.y, by, 8), MulDivRound(item.cx, bx, 4),
                             MulDivRound(item.cy, by, 8));
                // A list box is cut to whole lines, so only its height may differ from the
                // template.
                if (item.kind == DI_LISTBOX) {
                    // Whole lines only: no taller than the template, less than a line shorter.
                    auto *list = qobject_cast<QListWidget *>(w->findChild<QListWidget *>());
                    ASSERT_TRUE(list);
                    SendDlgItemMessage(d, item.id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("line"));
                    // std::max keeps the line height at 1 or more, so the modulo below never
                    // divides by zero.
                    int line = std::max(1, list->sizeHintForRow(0));
                    EXPECT_LE(w->height(), wanted.height());
                    EXPECT_GT(w->height(), wanted.height() - line);
                    // The inside height, without the two frame edges, must hold an exact number of
                    // lines.
                    EXPECT_EQ((w->height() - 2 * list->frameWidth()) % line, 0);
                    // With the height checked, the actual height is taken over, so the geometry
                    // comparison below tests only position and width for the list.
                    wanted.setHeight(w->height());
                }
                EXPECT_EQ(w->geometry(), wanted);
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
    // Without help the focus goes to the first tab stop, the edit 11. A procedure that focuses
    // Cancel itself and returns FALSE keeps that focus.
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
        // Being first shows the procedure hears nothing before WM_INITDIALOG; seen records every
        // message.
        EXPECT_EQ(seen[0].msg, UINT(WM_INITDIALOG)) << "the first message the procedure hears";
        EXPECT_EQ(seen[0].lParam, 1234);
        // shown still holds the old handle, which no longer names a window once DialogBoxParam
        // returns.
        EXPECT_FALSE(IsWindow(shown)) << "gone once it returns";
    }
}

TEST_F(DialogTest, AutoRadioButtonsCheckWithinTheirGroupOnly) {
    Run([&](HWND d) {
        // 17 is checked by the program, in a group of its own, so the clicks in the 13 to 15 group
        // must leave it checked.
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
    // Each click sends BN_CLICKED, even the second click on 14 that changes nothing;
    // CheckDlgButton sends none, so 17 is absent.
    EXPECT_EQ(Commands(), (std::vector<int>{13, 14, 14, 16, 16}));
}

TEST_F(DialogTest, ProgramChecksSendNoCommand) {
    Run([&](HWND d) {
        // CheckRadioButton checks 15 and clears every other button from 13 to 15.
        EXPECT_TRUE(CheckRadioButton(d, 13, 15, 15));
        EXPECT_EQ(IsDlgButtonChecked(d, 13), 0u);
        EXPECT_EQ(IsDlgButtonChecked(d, 15), 1u);
        CheckRadioButton(d, 13, 15, 13);
        EXPECT_EQ(IsDlgButtonChecked(d, 15), 0u);
        EXPECT_EQ(IsDlgButtonChecked(d, 13), 1u);
        // An id with no control answers 0, as an unchecked button would.
        EXPECT_EQ(IsDlgButtonChecked(d, 99), 0u) << "no such control";
        EndDialog(d, 0);
    });
    EXPECT_TRUE(Commands().empty());
}

TEST_F(DialogTest, ACommandCarriesTheControl) {
    HWND sender = nullptr, control = nullptr;
    body = [&](HWND d, UINT msg, WPARAM wParam, LPARAM lParam) -> BOOL {
        // The lParam of a control's WM_COMMAND carries the control's handle.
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
    // The handle outlives its window: once the dialog is gone, GetDlgCtrlID on it answers 0.
    EXPECT_EQ(GetDlgCtrlID(control), 0) << "gone with its dialog";
}

TEST_F(DialogTest, EnterAndEscape) {
    struct Row {
        const char *name;
        int focusId;   // focused before the key
        int key;       // the key
        int expected;  // the command (and so the dialog's result)
    };
    // Enter on anything that is not a push button presses the default button, OK; Enter on a push
    // button presses that button; Escape always means Cancel, even on the default button.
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
        // The procedure ends the dialog itself, so the action only presses the key and the result
        // equals the command id.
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
        // With the default button disabled, Enter from the edit sends no command and the dialog
        // keeps running.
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
        // The focus starts on the edit 11, the first tab stop, so six Tabs go all the way round
        // back to it.
        for (int i = 0; i < 6; ++i) {
            win16::test::PressKey(d, VK_TAB);
            visited.push_back(GetDlgCtrlID(GetFocus()));
        }
        SetFocus(GetDlgItem(d, 13));
        // Down moves within the radio group from 13 to 14 and checks it; two Ups go 14, 13 and
        // then wrap to 15, the last of the group.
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
    // Each radio button reached by an arrow sends BN_CLICKED: 14 on Down, then 13 and 15 on the
    // two Ups.
    EXPECT_EQ(Commands(), (std::vector<int>{14, 13, 15}));
}

TEST_F(DialogTest, AnUppercaseEditCapitalisesTypedLettersOnly) {
    std::string typed, set, limited;
    Run([&](HWND d) {
        // Typed as a user would: ES_UPPERCASE capitalises the letters while the dot and the digit
        // stay as they are.
        EXPECT_TRUE(win16::test::TypeIntoDlgItem(d, 11, "new.log1"));
        char buffer[64];
        GetDlgItemText(d, 11, buffer, sizeof buffer);
        typed = buffer;
        SetDlgItemText(d, 11, "set.log");
        GetDlgItemText(d, 11, buffer, sizeof buffer);
        set = buffer;
        SetDlgItemText(d, 11, "");
        // EM_LIMITTEXT caps typed text at 5 characters, so of the eight letters typed only ABCDE
        // remain.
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
        // EnableWindow answers whether the window was disabled before: FALSE for the enabled edit,
        // and once disabled it takes no typing.
        EXPECT_FALSE(EnableWindow(GetDlgItem(d, 11), FALSE));
        EXPECT_FALSE(win16::test::TypeIntoDlgItem(d, 11, "x"));
        // TRUE here, because 18 started disabled in the template.
        EXPECT_TRUE(EnableWindow(GetDlgItem(d, 18), TRUE)) << "answers that it was disabled";
        EXPECT_TRUE(win16::test::ClickDlgItem(d, 18));
        EndDialog(d, 0);
    });
    // Only the click made after enabling 18 reaches the procedure.
    EXPECT_EQ(Commands(), std::vector<int>{18});
}

TEST_F(DialogTest, DialogItemNumbers) {
    struct Row {
        const char *text;
        BOOL isSigned;
        BOOL translated;
        UINT value;
    };
    // Signed "-7" reads as UINT(-7), while unsigned it fails. Trailing letters fail, empty text
    // fails, surrounding spaces are accepted, and 4294967296 does not fit 32 bits, so it fails;
    // each failure answers 0.
    const Row rows[] = {
        {"42", FALSE, TRUE, 42},          {"-7", TRUE, TRUE, UINT(-7)}, {"-7", FALSE, FALSE, 0},
        {"12a", TRUE, FALSE, 0},          {"", TRUE, FALSE, 0},         {" 9 ", FALSE, TRUE, 9},
        {"4294967296", FALSE, FALSE, 0},
    };
    Run([&](HWND d) {
        for (const Row &row : rows) {
            SCOPED_TRACE(row.text);
            SetDlgItemText(d, 11, row.text);
            // ok starts at -1, so the check shows GetDlgItemInt writes it on success and on
            // failure alike.
            BOOL ok = -1;
            EXPECT_EQ(GetDlgItemInt(d, 11, &ok, row.isSigned), row.value);
            EXPECT_EQ(ok, row.translated);
        }
        EndDialog(d, 0);
    });
}

TEST_F(DialogTest, ListBoxMessages) {
    Run([&](HWND d) {
        // LBS_SORT places each line as it is added, ignoring case, so "Fig" comes between "apple"
        // and "pear".
        for (const char *s : {"pear", "apple", "Fig"}) SendDlgItemMessage(d, 19, LB_ADDSTRING, 0, LPARAM(s));
        EXPECT_EQ(SendDlgItemMessage(d, 19, LB_GETCOUNT, 0, 0), 3);
        std::vector<std::string> order;
        for (int i = 0; i < 3; ++i) {
            char buffer[16] = {};
            // LB_GETTEXT answers the length it copied, which must equal LB_GETTEXTLEN for the same
            // line.
            EXPECT_EQ(SendDlgItemMessage(d, 19, LB_GETTEXTLEN, i, 0),
                      SendDlgItemMessage(d, 19, LB_GETTEXT, i, LPARAM(buffer)));
            order.push_back(buffer);
        }
        EXPECT_EQ(order, (std::vector<std::string>{"apple", "Fig", "pear"})) << "sorted, case ignored";
        // Nothing is chosen at first. Index 7 of three lines fails both for choosing and for
        // reading.
        EXPECT_EQ(SendDlgItemMessage(d, 19, LB_GETCURSEL, 0, 0), LB_ERR);
        EXPECT_EQ(SendDlgItemMessage(d, 19, LB_SETCURSEL, 1, 0), 1);
        EXPECT_EQ(SendDlgItemMessage(d, 19, LB_GETCURSEL, 0, 0), 1);
        EXPECT_EQ(SendDlgItemMessage(d, 19, LB_SETCURSEL, 7, 0), LB_ERR);
        EXPECT_EQ(SendDlgItemMessage(d, 19, LB_GETTEXT, 7, 0), LB_ERR);
        // LB_RESETCONTENT also drops the choice, so LB_GETCURSEL is LB_ERR again.
        SendDlgItemMessage(d, 19, LB_RESETCONTENT, 0, 0);
        EXPECT_EQ(SendDlgItemMessage(d, 19, LB_GETCOUNT, 0, 0), 0);
        EXPECT_EQ(SendDlgItemMessage(d, 19, LB_GETCURSEL, 0, 0), LB_ERR);
        EndDialog(d, 0);
    });
    // The list has LBS_NOTIFY, yet none of the program's own changes above produced a WM_COMMAND
    // from it.
    for (const Seen &s : seen)
        EXPECT_FALSE(s.msg == WM_COMMAND && LOWORD(s.wParam) == 19) << "the program's changes notify nobody";
}

TEST_F(DialogTest, TheOwnerIsDisabledWhileTheDialogRunsAndTimersKeepFiring) {
    int ticks = 0;
    bool ownerEnabledInside = true;
    bool modal = false;
    HWND parent = nullptr;
    HWND dialog = nullptr;
    // The third WM_TIMER for the owner ends the dialog with 99, which can only happen if the modal
    // loop keeps dispatching the owner's timers. Returning false lets normal handling go on.
    handler = [&](HWND w, UINT msg, WPARAM, LPARAM, LRESULT *) {
        if (msg == WM_TIMER && w == owner && ++ticks == 3) EndDialog(dialog, 99);
        return false;
    };
    // Timer 7 fires every 20 ms, so three ticks take about 60 ms.
    SetTimer(owner, 7, 20, nullptr);
    win16::test::OnDialogShown([&](HWND d) {
        dialog = d;
        // Checks both the layer's own state and the Qt widget; if either is still enabled, the
        // test fails.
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
    // Exactly two WM_ENABLE messages: FALSE as the dialog starts and TRUE as it ends.
    auto enables = Of(WM_ENABLE, owner);
    ASSERT_EQ(enables.size(), 2u);
    EXPECT_EQ(enables[0].wParam, WPARAM(FALSE));
    EXPECT_EQ(enables[1].wParam, WPARAM(TRUE));
    EXPECT_FALSE(IsWindow(dialog));
}

TEST_F(DialogTest, AnOwnerDisabledBeforeStaysDisabled) {
    // An owner that was already disabled must not be enabled again when the dialog ends.
    EnableWindow(owner, FALSE);
    Run([](HWND d) { EndDialog(d, 0); });
    EXPECT_FALSE(IsWindowEnabled(owner));
}

TEST_F(DialogTest, EndingInsideInitDialogNeverShowsTheDialog) {
    body = [](HWND d, UINT msg, WPARAM, LPARAM) -> BOOL {
        // EndDialog inside WM_INITDIALOG makes DialogBox return 5 without ever showing the dialog
        // or disabling the owner, so no WM_ENABLE is sent.
        if (msg == WM_INITDIALOG) EndDialog(d, 5);
        return TRUE;
    };
    bool shownHook = false;
    win16::test::OnDialogShown([&](HWND) { shownHook = true; });
    EXPECT_EQ(DialogBox(nullptr, "dlgTest", owner, TestDlgProc), 5);
    EXPECT_FALSE(shownHook);
    EXPECT_TRUE(Of(WM_ENABLE, owner).empty());
    // Clears the hook so it cannot fire in a later dialog.
    win16::test::OnDialogShown(nullptr);
}

TEST_F(DialogTest, AnUnknownTemplateFails) {
    // An unregistered template answers -1 before the procedure is called, and the owner stays
    // enabled.
    EXPECT_EQ(DialogBox(nullptr, "dlgNoSuch", owner, TestDlgProc), -1);
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(DialogTest, TheProgramsEndEndsTheDialogAndReachesTheOuterLoop) {
    // A quit posted inside the modal loop ends the dialog with -1 and leaves WM_QUIT for the outer
    // loop, where GetMessage returns FALSE with the exit code 3.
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
    // The caption comes first, then each control's current text in template order, with the
    // mnemonic "&" kept; the edit shows "typed", and the list box, whose text is empty, adds no
    // line.
    EXPECT_EQ(text, "Test Dialog\nName:\ntyped\nPick\n&One\n&Two\nT&hree\n&Check\n&Other\nOK\nCancel\n&Apply");
}

}  // namespace

namespace {

// The first Qt widget of type T found below the control's host widget, or null when the dialog has
// no such control.
template <class T>
T *Inner(HWND d, int id) {
    QWidget *host = win16::qt::WidgetOf(GetDlgItem(d, id));
    return host ? host->findChild<T *>() : nullptr;
}

// Reads at most 63 characters, which is enough for the short texts used here.
std::string ItemText(HWND d, int id) {
    char buffer[64] = {};
    GetDlgItemText(d, id, buffer, sizeof buffer);
    return buffer;
}

// Reads every line of a combo box, checking along the way that CB_GETLBTEXT's answer equals
// CB_GETLBTEXTLEN for the same line.
std::vector<std::string> ComboLines(HWND d, int id) {
    std::vector<std::string> lines;
    auto n = int(SendDlgItemMessage(d, id, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        char buffer[32] = {};
        EXPECT_EQ(SendDlgItemMessage(d, id, CB_GETLBTEXT, i, LPARAM(buffer)),
                  SendDlgItemMessage(d, id, CB_GETLBTEXTLEN, i, 0));
        lines.emplace_back(buffer);
    }
    return lines;
}

LPARAM Str(const char *s) { return reinterpret_cast<LPARAM>(s); }

TEST_F(DialogTest, DropDownListMessages) {
    Run([&](HWND d) {
        // 21 keeps lines in the order they were added; 22 has CBS_SORT.
        for (const char *s : {"pear", "apple", "Fig"}) SendDlgItemMessage(d, 21, CB_ADDSTRING, 0, Str(s));
        for (const char *s : {"pear", "apple", "Fig"}) SendDlgItemMessage(d, 22, CB_ADDSTRING, 0, Str(s));
        EXPECT_EQ(ComboLines(d, 21), (std::vector<std::string>{"pear", "apple", "Fig"})) << "kept in order";
        EXPECT_EQ(ComboLines(d, 22), (std::vector<std::string>{"apple", "Fig", "pear"})) << "sorted, case ignored";
        // CB_INSERTSTRING answers the index used: index 1 inside the list, -1 appends at index 4,
        // and 9 is past the five lines, so it fails.
        EXPECT_EQ(SendDlgItemMessage(d, 21, CB_INSERTSTRING, 1, Str("kiwi")), 1);
        EXPECT_EQ(SendDlgItemMessage(d, 21, CB_INSERTSTRING, WPARAM(-1), Str("applesauce")), 4);
        EXPECT_EQ(SendDlgItemMessage(d, 21, CB_INSERTSTRING, 9, Str("x")), CB_ERR);
        EXPECT_EQ(ComboLines(d, 21), (std::vector<std::string>{"pear", "kiwi", "apple", "Fig", "applesauce"}));
        // Index 5 of five lines is past the end.
        EXPECT_EQ(SendDlgItemMessage(d, 21, CB_GETLBTEXTLEN, 5, 0), CB_ERR);

        EXPECT_EQ(SendDlgItemMessage(d, 21, CB_GETCURSEL, 0, 0), CB_ERR) << "nothing chosen at first";
        EXPECT_EQ(ItemText(d, 21), "");
        EXPECT_EQ(SendDlgItemMessage(d, 21, CB_SETCURSEL, 3, 0), 3);
        EXPECT_EQ(SendDlgItemMessage(d, 21, CB_GETCURSEL, 0, 0), 3);
        EXPECT_EQ(ItemText(d, 21), "Fig") << "the window text is the chosen line";
        EXPECT_EQ(SendDlgItemMessage(d, 21, CB_SETCURSEL, 7, 0), CB_ERR);
        EXPECT_EQ(SendDlgItemMessage(d, 21, CB_GETCURSEL, 0, 0), CB_ERR) << "a line not there chooses none";
        EXPECT_EQ(ItemText(d, 21), "");

        struct Find {
            const char *name;
            UINT msg;
            int after;
            const char *text;
            int expected;
        };
        const Find finds[] = {
            {"exact, case ignored", CB_FINDSTRINGEXACT, -1, "FIG", 3},
            {"exact wants the whole line", CB_FINDSTRINGEXACT, -1, "app", CB_ERR},
            {"exact starts after the line given", CB_FINDSTRINGEXACT, 2, "apple", 2},
            {"exact wraps round", CB_FINDSTRINGEXACT, 3, "pear", 0},
            {"prefix", CB_FINDSTRING, -1, "APP", 2},
            {"prefix after a line", CB_FINDSTRING, 2, "app", 4},
            {"prefix not there", CB_FINDSTRING, -1, "z", CB_ERR},
        };
        for (const Find &f : finds)
            EXPECT_EQ(SendDlgItemMessage(d, 21, f.msg, WPARAM(f.after), Str(f.text)), f.expected) << f.name;

        // CB_SELECTSTRING finds by prefix, ignoring case, so "Ki" chooses kiwi at 1.
        EXPECT_EQ(SendDlgItemMessage(d, 21, CB_SELECTSTRING, WPARAM(-1), Str("Ki")), 1);
        EXPECT_EQ(SendDlgItemMessage(d, 21, CB_GETCURSEL, 0, 0), 1);
        EXPECT_EQ(ItemText(d, 21), "kiwi");
        EXPECT_EQ(SendDlgItemMessage(d, 21, CB_SELECTSTRING, WPARAM(-1), Str("zz")), CB_ERR);
        EXPECT_EQ(SendDlgItemMessage(d, 21, CB_GETCURSEL, 0, 0), 1) << "a failed search keeps the choice";

        EXPECT_EQ(SendDlgItemMessage(d, 21, CB_DELETESTRING, 0, 0), 4);
        EXPECT_EQ(SendDlgItemMessage(d, 21, CB_GETCURSEL, 0, 0), 0) << "the chosen line moves up with the rest";
        EXPECT_EQ(ItemText(d, 21), "kiwi");
        EXPECT_EQ(SendDlgItemMessage(d, 21, CB_DELETESTRING, 0, 0), 3);
        EXPECT_EQ(SendDlgItemMessage(d, 21, CB_GETCURSEL, 0, 0), CB_ERR) << "the chosen line gone, none is chosen";
        EXPECT_EQ(ItemText(d, 21), "");
        EXPECT_EQ(SendDlgItemMessage(d, 21, CB_DELETESTRING, 3, 0), CB_ERR);
        SendDlgItemMessage(d, 21, CB_RESETCONTENT, 0, 0);
        EXPECT_EQ(SendDlgItemMessage(d, 21, CB_GETCOUNT, 0, 0), 0);
        EXPECT_EQ(SendDlgItemMessage(d, 21, CB_GETCURSEL, 0, 0), CB_ERR);
        EndDialog(d, 0);
    }, "dlgMore");
    // Neither drop-down list sent a notice for any of the program's changes.
    EXPECT_TRUE(Notices(21).empty()) << "the program's changes notify nobody";
    EXPECT_TRUE(Notices(22).empty());
}

TEST_F(DialogTest, APickFromTheDropDownListTellsTheDialog) {
    HWND combo = nullptr;
    std::vector<HWND> senders;
    // Keeps the lParam of every WM_COMMAND from 21, so the end of the test can check that each
    // notice came from that combo box.
    body = [&](HWND, UINT msg, WPARAM wParam, LPARAM lParam) -> BOOL {
        if (msg == WM_COMMAND && LOWORD(wParam) == 21) senders.push_back(reinterpret_cast<HWND>(lParam));
        return msg == WM_INITDIALOG;
    };
    Run([&](HWND d) {
        combo = GetDlgItem(d, 21);
        for (const char *s : {"one", "two", "three"}) SendDlgItemMessage(d, 21, CB_ADDSTRING, 0, Str(s));
        EXPECT_TRUE(win16::test::SelectComboItem(d, 21, 2));
        EXPECT_EQ(SendDlgItemMessage(d, 21, CB_GETCURSEL, 0, 0), 2);
        EXPECT_EQ(ItemText(d, 21), "three");
        EXPECT_EQ(GetFocus(), combo);
        EXPECT_FALSE(win16::test::SelectComboItem(d, 21, 3)) << "no such line";
        EXPECT_FALSE(win16::test::SelectComboItem(d, 23, 0)) << "a list box is no drop-down list";
        // A real Down key on the closed list moves the choice and keeps the focus there.
        QComboBox *inner = Inner<QComboBox>(d, 21);
        ASSERT_TRUE(inner);
        SendDlgItemMessage(d, 21, CB_SETCURSEL, 0, 0);
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(inner, &down);
        EXPECT_EQ(SendDlgItemMessage(d, 21, CB_GETCURSEL, 0, 0), 1);
        EXPECT_EQ(GetFocus(), combo);
        EnableWindow(combo, FALSE);
        EXPECT_FALSE(win16::test::SelectComboItem(d, 21, 0)) << "disabled";
        EXPECT_EQ(SendDlgItemMessage(d, 21, CB_GETCURSEL, 0, 0), 1);
        EndDialog(d, 0);
    }, "dlgMore");
    // SETFOCUS from the pick, SELCHANGE for the pick and another for the Down key, KILLFOCUS last.
    // The CB_SETCURSEL before the key sends nothing.
    EXPECT_EQ(Notices(21), (std::vector<int>{CBN_SETFOCUS, CBN_SELCHANGE, CBN_SELCHANGE, CBN_KILLFOCUS}));
    for (HWND sender : senders) EXPECT_EQ(sender, combo);
}

TEST_F(DialogTest, ADropDownListIsClosedAtTheFontsHeightAndDropsToTheTemplates) {
    Run([&](HWND d) {
        QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setPointSize(8);
        QFontMetrics fm(font);
        // The template's 60 dialog units of height in pixels: with a font 13 pixels high that is
        // (780 + 4) / 8 = 98.
        int droppedPx = MulDivRound(60, fm.height(), 8);
        QComboBox *inner = Inner<QComboBox>(d, 21);
        ASSERT_TRUE(inner);
        RECT r;
        GetWindowRect(GetDlgItem(d, 21), &r);
        int closed = r.bottom - r.top;
        // Closed, the box is one line of the font high, as its size hint says, not the template's
        // height.
        EXPECT_EQ(closed, inner->sizeHint().height()) << "one line of the font, not the template's height";
        EXPECT_LT(closed, droppedPx);
        EXPECT_GE(inner->maxVisibleItems(), 1);
        // maxVisibleItems is the largest count that fits: with a closed height of 24, lines of 13
        // and 98 pixels, five lines give 89 and six would give 102.
        EXPECT_LE(closed + inner->maxVisibleItems() * fm.height(), droppedPx) << "the open list fits the template";
        EXPECT_GT(closed + (inner->maxVisibleItems() + 1) * fm.height(), droppedPx) << "and uses it";
        EndDialog(d, 0);
    }, "dlgMore");
}

TEST_F(DialogTest, OnlyDropDownListsAreMade) {
    Run([&](HWND d) {
        EXPECT_EQ(GetDlgItem(d, 30), nullptr);
        EXPECT_NE(GetDlgItem(d, 1), nullptr) << "the rest of the dialog is there";
        EndDialog(d, 0);
    }, "dlgEditableCombo");
}

TEST_F(DialogTest, StaticTextsAlign) {
    struct Row {
        const char *name;
        int id;
        double inkCentre;  // where the middle of the text stands, as a share of the width
    };
    const Row rows[] = {{"left", 25, 0.0}, {"centred", 26, 0.5}, {"right", 27, 1.0}};
    Run([&](HWND d) {
        for (const Row &row : rows) {
            SCOPED_TRACE(row.name);
            QLabel *label = Inner<QLabel>(d, row.id);
            ASSERT_TRUE(label);
            // The label is rendered to an image; the bottom middle pixel is taken as the
            // background, and every column holding another colour counts as ink.
            QImage image = label->grab().toImage();
            QRgb background = image.pixel(image.width() / 2, image.height() - 1);
            int first = image.width(), last = -1;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixel(x, y) != background) {
                        first = std::min(first, x);
                        last = std::max(last, x);
                    }
            ASSERT_GE(last, first) << "the text is drawn";
            // The middle of the ink as a share of the width: ink from column 10 to 30 of 200 gives
            // 0.1, within 0.15 of the left edge's 0.0.
            double centre = (first + last) / 2.0 / image.width();
            EXPECT_NEAR(centre, row.inkCentre, 0.15);
        }
        EndDialog(d, 0);
    }, "dlgMore");
}

TEST_F(DialogTest, EditSelection) {
    struct Row {
        const char *name;
        LPARAM start, end;   // EM_SETSEL's
        const char *chosen;  // the selected part
        int from, to;        // what EM_GETSEL answers
    };
    // EM_SETSEL takes the start in wParam and the end in lParam. An end of -1 means the end of the
    // text, swapped ends are put in order, an end past the text stops at 11, and a start of -1
    // removes the selection and leaves the caret where it was.
    const Row rows[] = {
        {"all", 0, -1, "hello world", 0, 11},
        {"a word", 6, 11, "world", 6, 11},
        {"ends swapped", 3, 1, "el", 1, 3},
        {"past the end", 4, 99, "o world", 4, 11},
        {"empty: the caret only", 2, 2, "", 2, 2},
        {"start -1 removes it", -1, 0, "", 11, 11},
    };
    Run([&](HWND d) {
        SetDlgItemText(d, 20, "hello world");
        for (const Row &row : rows) {
            SCOPED_TRACE(row.name);
            // From a known state: the caret at the end.
            SendDlgItemMessage(d, 20, EM_SETSEL, 11, 11);
            SendDlgItemMessage(d, 20, EM_SETSEL, WPARAM(row.start), row.end);
            EXPECT_EQ(win16::test::SelectedText(d, 20), row.chosen);
            // Both start at 99, so the check shows EM_GETSEL writes through both pointers; it also
            // answers both in one value, from in the low word and to in the high.
            DWORD from = 99, to = 99;
            LRESULT both = SendDlgItemMessage(d, 20, EM_GETSEL, reinterpret_cast<WPARAM>(&from),
                                              reinterpret_cast<LPARAM>(&to));
            EXPECT_EQ(from, DWORD(row.from));
            EXPECT_EQ(to, DWORD(row.to));
            EXPECT_EQ(both, MAKELONG(row.from, row.to));
        }
        EXPECT_EQ(ItemText(d, 20), "hello world") << "selecting changes no text";
        // A static text control has no selection, so SelectedText gives an empty string.
        EXPECT_EQ(win16::test::SelectedText(d, 27), "") << "not an edit";
        EndDialog(d, 0);
    }, "dlgMore");
}

TEST_F(DialogTest, ListBoxNotices) {
    struct Row {
        const char *name;
        int id;                               // the list
        std::function<void(HWND)> act;        // what happens to it
        std::vector<int> notices;             // what it tells the dialog
        int selected;                         // LB_GETCURSEL afterwards
    };
    // Sends the press and the release with Control held straight to the list's viewport, at the
    // middle of the given line.
    auto ctrlClick = [](HWND d, int id, int line) {
        QListWidget *list = Inner<QListWidget>(d, id);
        ASSERT_TRUE(list);
        QPoint at = list->visualItemRect(list->item(line)).center();
        for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(t, QPointF(at), QPointF(list->viewport()->mapToGlobal(at)), Qt::LeftButton,
                          t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::ControlModifier);
            QApplication::sendEvent(list->viewport(), &e);
        }
    };
    // Focus notices come even without LBS_NOTIFY, while choice and double-click notices need it;
    // the program's own choice sends none. A Ctrl+click on the chosen line sends LBN_SELCANCEL and
    // leaves nothing chosen; a line that is not there, a disabled list and a drop-down list refuse
    // the double click.
    const Row rows[] = {
        {"focus comes and goes", 23, [](HWND d) { SetFocus(GetDlgItem(d, 23)); SetFocus(GetDlgItem(d, 1)); },
         {LBN_SETFOCUS, LBN_KILLFOCUS}, LB_ERR},
        {"focus notices need no LBS_NOTIFY", 24,
         [](HWND d) { SetFocus(GetDlgItem(d, 24)); SetFocus(GetDlgItem(d, 1)); }, {LBN_SETFOCUS, LBN_KILLFOCUS},
         LB_ERR},
        {"the program's choice", 23, [](HWND d) { SendDlgItemMessage(d, 23, LB_SETCURSEL, 1, 0); }, {}, 1},
        {"a double click", 23, [](HWND d) { EXPECT_TRUE(win16::test::DoubleClickListItem(d, 23, 2)); },
         {LBN_SETFOCUS, LBN_SELCHANGE, LBN_DBLCLK}, 2},
        {"a double click without LBS_NOTIFY", 24,
         [](HWND d) { EXPECT_TRUE(win16::test::DoubleClickListItem(d, 24, 2)); }, {LBN_SETFOCUS}, 2},
        {"Ctrl+click on the chosen line cancels it", 23,
         [&](HWND d) {
             SendDlgItemMessage(d, 23, LB_SETCURSEL, 1, 0);
             SetFocus(GetDlgItem(d, 23));
             ctrlClick(d, 23, 1);
         },
         {LBN_SETFOCUS, LBN_SELCANCEL}, LB_ERR},
        {"no such line", 23, [](HWND d) { EXPECT_FALSE(win16::test::DoubleClickListItem(d, 23, 3)); }, {}, LB_ERR},
        {"a disabled list", 23,
         [](HWND d) {
             EnableWindow(GetDlgItem(d, 23), FALSE);
             EXPECT_FALSE(win16::test::DoubleClickListItem(d, 23, 0));
         },
         {}, LB_ERR},
        {"a drop-down list is no list box", 21,
         [](HWND d) { EXPECT_FALSE(win16::test::DoubleClickListItem(d, 21, 0)); }, {}, LB_ERR},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Run([&](HWND d) {
            // Both lists get three lines in every run; the focus starts on edit 20 and seen is
            // cleared, so only the notices caused by act are counted.
            for (int id : {23, 24})
                for (const char *s : {"one", "two", "three"}) SendDlgItemMessage(d, id, LB_ADDSTRING, 0, Str(s));
            SetFocus(GetDlgItem(d, 20));
            seen.clear();
            row.act(d);
            // The LB_GETCURSEL check is skipped for the drop-down list 21, which is not a list
            // box.
            if (row.id != 21) EXPECT_EQ(SendDlgItemMessage(d, row.id, LB_GETCURSEL, 0, 0), row.selected);
            EndDialog(d, 0);
        }, "dlgMore");
        EXPECT_EQ(Notices(row.id), row.notices);
    }
}

TEST_F(DialogTest, RedrawingStopsAndResumes) {
    Run([&](HWND d) {
        for (int id : {23, 21}) {
            SCOPED_TRACE(id);
            QWidget *inner = id == 23 ? static_cast<QWidget *>(Inner<QListWidget>(d, id))
                                      : static_cast<QWidget *>(Inner<QComboBox>(d, id));
            ASSERT_TRUE(inner);
            UINT add = id == 23 ? LB_ADDSTRING : CB_ADDSTRING;
            UINT count = id == 23 ? LB_GETCOUNT : CB_GETCOUNT;
            // WM_SETREDRAW FALSE turns off updates of the inner Qt widget, while lines can still
            // be added; TRUE turns updates back on.
            SendDlgItemMessage(d, id, WM_SETREDRAW, FALSE, 0);
            EXPECT_FALSE(inner->updatesEnabled());
            SendDlgItemMessage(d, id, add, 0, Str("while off"));
            EXPECT_EQ(SendDlgItemMessage(d, id, count, 0, 0), 1) << "the content still changes";
            SendDlgItemMessage(d, id, WM_SETREDRAW, TRUE, 0);
            EXPECT_TRUE(inner->updatesEnabled());
        }
        EndDialog(d, 0);
    }, "dlgMore");
}

}  // namespace

namespace {

// A list box that keeps its scroll bar; a one-line list.
const DLGITEM kListItems[] = {
    {40, DI_LISTBOX, "", 4, 4, 80, 40, WS_BORDER | WS_VSCROLL | LBS_DISABLENOSCROLL | LBS_NOTIFY | WS_TABSTOP},
    {41, DI_LISTBOX, "", 90, 4, 80, 40, WS_BORDER | WS_VSCROLL | LBS_NOTIFY | WS_TABSTOP},
    {1, DI_DEFPUSHBUTTON, "OK", 150, 60, 40, 14, WS_TABSTOP},
};
// The same lists with and without LBS_DISABLENOSCROLL, so the two scroll bar behaviours can be
// compared side by side.
const DLGTEMPLATE kLists = {"Lists", "Helv", 8, 10, 10, 200, 80, DS_MODALFRAME | WS_POPUP | WS_CAPTION, kListItems,
                            int(std::size(kListItems))};

}  // namespace

TEST_F(DialogTest, AKeptScrollBarStaysDisabledUntilTheLinesOverflow) {
    // Registered here, because the fixture's SetUp registers only the four shared templates.
    RegisterDialogTemplate("dlgLists", &kLists);
    Run([&](HWND d) {
        QListWidget *kept = Inner<QListWidget>(d, 40);
        QListWidget *plain = Inner<QListWidget>(d, 41);
        ASSERT_TRUE(kept && plain);
        SendDlgItemMessage(d, 40, LB_ADDSTRING, 0, Str("one"));
        SendDlgItemMessage(d, 41, LB_ADDSTRING, 0, Str("one"));
        // Runs pending events before the scroll bar's state is read.
        QApplication::processEvents();
        EXPECT_TRUE(kept->verticalScrollBar()->isVisible());
        EXPECT_FALSE(kept->verticalScrollBar()->isEnabled());
        EXPECT_FALSE(plain->verticalScrollBar()->isVisible()) << "without LBS_DISABLENOSCROLL it hides";
        // Twenty more lines are more than the 40 dialog units of height can show.
        for (int i = 0; i < 20; ++i) SendDlgItemMessage(d, 40, LB_ADDSTRING, 0, Str("more"));
        QApplication::processEvents();
        EXPECT_TRUE(kept->verticalScrollBar()->isVisible());
        EXPECT_TRUE(kept->verticalScrollBar()->isEnabled());
        SendDlgItemMessage(d, 40, LB_RESETCONTENT, 0, 0);
        QApplication::processEvents();
        EXPECT_TRUE(kept->verticalScrollBar()->isVisible());
        EXPECT_FALSE(kept->verticalScrollBar()->isEnabled());
        EndDialog(d, 0);
    }, "dlgLists");
}

TEST_F(DialogTest, ArrowKeysSelectTheLineOfAOneLineList) {
    RegisterDialogTemplate("dlgLists", &kLists);
    for (int key : {int(Qt::Key_Down), int(Qt::Key_Up)}) {
        SCOPED_TRACE(key);
        Run([&](HWND d) {
            SendDlgItemMessage(d, 40, LB_ADDSTRING, 0, Str("only"));
            SetFocus(GetDlgItem(d, 40));
            QListWidget *list = Inner<QListWidget>(d, 40);
            ASSERT_TRUE(list);
            // Cleared after SetFocus, so the LBN_SETFOCUS it caused is not counted.
            seen.clear();
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(list, &press);
            EXPECT_EQ(SendDlgItemMessage(d, 40, LB_GETCURSEL, 0, 0), 0);
            EXPECT_EQ(Notices(40), std::vector<int>{LBN_SELCHANGE});
            EndDialog(d, 0);
        }, "dlgLists");
    }
}

TEST_F(DialogTest, TheWheelTurnsOnlyAFocusedDropDownList) {
    Run([&](HWND d) {
        for (const char *s : {"one", "two", "three"}) SendDlgItemMessage(d, 21, CB_ADDSTRING, 0, Str(s));
        SendDlgItemMessage(d, 21, CB_SETCURSEL, 0, 0);
        QComboBox *box = Inner<QComboBox>(d, 21);
        ASSERT_TRUE(box);
        auto wheel = [&] {
            QPointF at(box->width() / 2.0, box->height() / 2.0);
            // An angle delta of -120 is one notch downward, aimed at the middle of the box.
            QWheelEvent e(at, box->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
            QApplication::sendEvent(box, &e);
        };
        SetFocus(GetDlgItem(d, 20));
        wheel();
        EXPECT_EQ(SendDlgItemMessage(d, 21, CB_GETCURSEL, 0, 0), 0) << "passed over, not focused";
        EXPECT_EQ(GetFocus(), GetDlgItem(d, 20)) << "the wheel takes no focus either";
        SetFocus(GetDlgItem(d, 21));
        wheel();
        EXPECT_EQ(SendDlgItemMessage(d, 21, CB_GETCURSEL, 0, 0), 1);
        EndDialog(d, 0);
    }, "dlgMore");
}
