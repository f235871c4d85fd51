// Modal dialogs built from templates the program registers by name, their
// controls (buttons, check boxes, radio buttons, group boxes, edits, static
// texts, icons, rectangles, list boxes, drop-down lists), the dialog
// keyboard, window enabling and the keyboard focus.
#pragma once

#include "win16/types.h"

// Kinds of control a template item can be.
enum DLGITEMKIND {
    DI_BUTTON,           // push button
    DI_DEFPUSHBUTTON,    // the default push button (Enter presses it)
    DI_AUTOCHECKBOX,     // check box that toggles itself when clicked
    DI_AUTORADIOBUTTON,  // radio button that checks itself and unchecks its group
    DI_GROUPBOX,         // titled frame
    DI_EDIT,             // single-line edit field
    DI_LTEXT,            // left-aligned static text (wraps)
    DI_CTEXT,            // centred static text (wraps)
    DI_ICON,             // an icon resource named by the item's text
    DI_BLACKRECT,        // filled black rectangle
    DI_LISTBOX,          // list of strings
    DI_COMBOBOX,         // drop-down list (CBS_DROPDOWNLIST); cy is its dropped-down height
    DI_RTEXT,            // right-aligned static text (wraps)
};

// Control styles (the WS_* window styles apply too: WS_TABSTOP, WS_GROUP,
// WS_BORDER, WS_DISABLED, WS_VSCROLL).
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define SS_NOPREFIX 0x0080L
#define ES_UPPERCASE 0x0008L
#define ES_LOWERCASE 0x0010L
#define ES_AUTOHSCROLL 0x0080L
#define ES_READONLY 0x0800L
#define LBS_NOTIFY 0x0001L
#define LBS_SORT 0x0002L
// A list box is as high as a whole number of its lines (the rest of the
// template's height is left free) unless LBS_NOINTEGRALHEIGHT; with
// LBS_DISABLENOSCROLL its scroll bar stays, disabled, while all lines fit.
#define LBS_NOINTEGRALHEIGHT 0x0100L
#define LBS_DISABLENOSCROLL 0x1000L
// Only the drop-down list kind of combo box is made here; CBS_SIMPLE and
// CBS_DROPDOWN templates are refused with a message.
#define CBS_SIMPLE 0x0001L
#define CBS_DROPDOWN 0x0002L
#define CBS_DROPDOWNLIST 0x0003L
#define CBS_SORT 0x0100L

// Dialog styles.
#define DS_MODALFRAME 0x0080L

// One control of a template. Positions and sizes are in dialog units.
struct DLGITEM {
    int id;            // control id (-1 for texts and frames nobody asks for)
    DLGITEMKIND kind;  // what control it is
    const char *text;  // caption, initial text, or the icon's resource name
    short x, y;        // top-left corner in the dialog's client area
    short cx, cy;      // width and height
    DWORD style;       // WS_*, ES_*, LBS_*, CBS_* bits
};

// A dialog: its window and its controls in template (and tab) order.
struct DLGTEMPLATE {
    const char *caption;   // window caption
    const char *fontName;  // "Helv" and "System" are the desktop's sans-serif font
    short pointSize;       // font size in points
    short x, y;            // position relative to the owner's client origin, dialog units
    short cx, cy;          // client size, dialog units
    DWORD style;           // WS_CAPTION, WS_SYSMENU, DS_MODALFRAME ...
    const DLGITEM *items;  // the controls
    int itemCount;         // how many
};

// Makes a template known to DialogBox by name (names ignore case); a later
// registration under the same name replaces the earlier one.
void RegisterDialogTemplate(LPCSTR name, const DLGTEMPLATE *dialog);

// WM_COMMAND from a control: LOWORD(wParam) the id, HIWORD(wParam) the
// notification, lParam the control's handle.
#define BN_CLICKED 0
#define EN_CHANGE 0x0300
// A list box sends LBN_SELCHANGE, LBN_DBLCLK and LBN_SELCANCEL (the user
// left it without a selection) only with LBS_NOTIFY; LBN_SETFOCUS and
// LBN_KILLFOCUS always. None of them follows the program's own messages.
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2
#define LBN_SELCANCEL 3
#define LBN_SETFOCUS 4
#define LBN_KILLFOCUS 5
// A drop-down list sends CBN_SELCHANGE when the user picks another line.
#define CBN_SELCHANGE 1
#define CBN_SETFOCUS 3
#define CBN_KILLFOCUS 4

// Control messages.
// Any control: wParam FALSE stops repainting it (while it is filled), TRUE
// lets it repaint again.
// Edits. EM_SETSEL: wParam the first selected character, lParam the one
// after the last (-1: to the end of the text); a start of -1 removes the
// selection. EM_GETSEL answers MAKELONG(start, end) and, when wParam and
// lParam point at DWORDs, stores them there.
#define EM_GETSEL 0x00B0
#define EM_SETSEL 0x00B1
#define EM_LIMITTEXT 0x00C5
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define LB_ADDSTRING 0x0180
#define LB_INSERTSTRING 0x0181
#define LB_DELETESTRING 0x0182
#define LB_RESETCONTENT 0x0184
#define LB_SETCURSEL 0x0186
#define LB_GETCURSEL 0x0188
#define LB_GETTEXT 0x0189
#define LB_GETTEXTLEN 0x018A
#define LB_GETCOUNT 0x018B
#define LB_ERR (-1)
// Drop-down lists. Searches (CB_FINDSTRING by prefix, CB_FINDSTRINGEXACT
// the whole line, CB_SELECTSTRING by prefix and selects) ignore case, start
// after the line wParam names (-1: from the top) and wrap round.
#define CB_ADDSTRING 0x0143
#define CB_DELETESTRING 0x0144
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_INSERTSTRING 0x014A
#define CB_RESETCONTENT 0x014B
#define CB_FINDSTRING 0x014C
#define CB_SELECTSTRING 0x014D
#define CB_SETCURSEL 0x014E
#define CB_FINDSTRINGEXACT 0x0158
#define CB_OKAY 0
#define CB_ERR (-1)
#define BST_UNCHECKED 0
#define BST_CHECKED 1
// The dialog's default push button: DM_GETDEFID answers MAKELONG(id, DC_HASDEFID).
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DC_HASDEFID 0x534B

// Runs the dialog modally: the owner is disabled, the one queue keeps being
// served (timers fire), and the call returns what EndDialog was given; -1
// when there is no such template or the dialog could not be made, and also
// when the program's end (WM_QUIT) came first.
int DialogBox(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc);
// The same, with lParam handed to WM_INITDIALOG.
int DialogBoxParam(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param);
BOOL EndDialog(HWND dialog, int result);
// A modeless dialog: made, sent WM_INITDIALOG, shown when its template has
// WS_VISIBLE, and left running; the caller's loop passes its messages
// through IsDialogMessage and DestroyWindow ends it. Null when there is no
// such template or the dialog could not be made.
HWND CreateDialog(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc);
// Answers TRUE and takes care of msg when it is for the dialog or one of
// its controls (Tab, arrows, Enter, Esc); FALSE leaves it to the caller.
BOOL IsDialogMessage(HWND dialog, MSG *msg);

HWND GetDlgItem(HWND dialog, int id);
BOOL SetDlgItemText(HWND dialog, int id, LPCSTR text);
// translated: FALSE when the text is no number (the answer is then 0).
UINT GetDlgItemInt(HWND dialog, int id, BOOL *translated, BOOL isSigned);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
// Checks check and unchecks the other buttons with ids first..last.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam);

// Any window of the process: a disabled window takes no input (WM_ENABLE
// tells it). EnableWindow answers TRUE when the window was disabled before.
BOOL EnableWindow(HWND w, BOOL enable);
// Gives the window the keyboard focus; answers the one that had it.
HWND SetFocus(HWND w);
