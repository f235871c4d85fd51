// Dialog items: reading and setting their texts, numbers and checks,
// messages to them, and the test hooks that act on them as the user does.
#include <string>

#include "internal.h"
#include "../internal.h"
#include "win16/testing.h"

using namespace win16::user;
using namespace win16::user::dialog;

// Searches the dialog's controls in ControlsOf order, so with repeated ids the first one wins;
// null when no control has the id.
HWND GetDlgItem(HWND dialog, int id) {
    for (HWND w : ControlsOf(dialog))
        if (ControlOf(w)->id == id) return w;
    return nullptr;
}

int GetDlgCtrlID(HWND control) {
    const Control *c = ControlOf(control);
    // 0 for any window ControlOf knows nothing of.
    return c ? c->id : 0;
}

BOOL SetDlgItemText(HWND dialog, int id, LPCSTR text) {
    HWND w = GetDlgItem(dialog, id);
    return w ? SetWindowText(w, text) : FALSE;
}

int GetDlgItemText(HWND dialog, int id, LPSTR buffer, int size) {
    HWND w = GetDlgItem(dialog, id);
    if (!w) {
        // A missing item still leaves the caller an empty string, not whatever the buffer held
        // before.
        if (buffer && size > 0) *buffer = 0;
        return 0;
    }
    return GetWindowText(w, buffer, size);
}

// Accepts leading spaces, a minus only when signed, at least one digit and trailing spaces,
// nothing else. Any failure answers 0 with translated FALSE, so translated is what tells a real 0
// apart. Signed, " -42 " gives UINT(-42), 0xFFFFFFD6.
UINT GetDlgItemInt(HWND dialog, int id, BOOL *translated, BOOL isSigned) {
    if (translated) *translated = FALSE;
    HWND w = GetDlgItem(dialog, id);
    if (!w) return 0;
    char buffer[64] = {};
    GetWindowText(w, buffer, sizeof buffer);
    const char *p = buffer;
    while (*p == ' ') ++p;
    bool negative = false;
    if (isSigned && *p == '-') {
        negative = true;
        ++p;
    }
    if (*p < '0' || *p > '9') return 0;
    unsigned long long v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + unsigned(*p - '0');
        // Checked after each digit so v stays bounded; signed allows 0x80000000 here for
        // "-2147483648", and the check after the loop refuses that value without the minus.
        if (v > (isSigned ? 0x80000000ULL : 0xFFFFFFFFULL)) return 0;
    }
    while (*p == ' ') ++p;
    if (*p) return 0;
    if (isSigned && !negative && v > 0x7FFFFFFFULL) return 0;
    if (translated) *translated = TRUE;
    return negative ? UINT(-(long long)v) : UINT(v);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND w = GetDlgItem(dialog, id);
    if (!w) return FALSE;
    SendMessage(w, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    HWND w = GetDlgItem(dialog, id);
    return w ? UINT(SendMessage(w, BM_GETCHECK, 0, 0)) : 0;
}

// Each control whose id lies in first..last is checked if it is check and unchecked otherwise, so
// a check outside the range clears them all; FALSE when no control lies in the range.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
    bool any = false;
    for (HWND w : ControlsOf(dialog)) {
        int id = ControlOf(w)->id;
        if (id < first || id > last) continue;
        SendMessage(w, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
        any = true;
    }
    return any ? TRUE : FALSE;
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND w = GetDlgItem(dialog, id);
    return w ? SendMessage(w, msg, wParam, lParam) : 0;
}

namespace win16::test {

bool ClickDlgItem(HWND dialog, int id) {
    HWND w = GetDlgItem(dialog, id);
    const Control *c = ControlOf(w);
    // Edits and list boxes are refused: typing and line double-clicks have their own hooks.
    if (!c || !IsWindowEnabled(w) || !TakesFocus(*c) || c->kind == DI_EDIT || c->kind == DI_LISTBOX) return false;
    // A click focuses the button first, as the mouse does.
    SetFocus(w);
    return ClickControl(w);
}

bool TypeIntoDlgItem(HWND dialog, int id, const std::string &text) {
    HWND w = GetDlgItem(dialog, id);
    if (!w || !IsWindowEnabled(w)) return false;
    SetFocus(w);
    return TypeInto(w, text);
}

// The caption, then each control's nonempty text on its own line in ControlsOf order: caption
// "Open" with "OK", "" and "Cancel" gives "Open\nOK\nCancel".
std::string DialogText(HWND dialog) {
    char buffer[4096];
    GetWindowText(dialog, buffer, sizeof buffer);
    std::string out = buffer;
    for (HWND w : ControlsOf(dialog)) {
        GetWindowText(w, buffer, sizeof buffer);
        if (*buffer) out += std::string("\n") + buffer;
    }
    return out;
}

bool DoubleClickListItem(HWND dialog, int id, int index) {
    HWND w = GetDlgItem(dialog, id);
    const Control *c = ControlOf(w);
    // False for an id that names no list box, or when the line cannot be double-clicked.
    return c && c->kind == DI_LISTBOX && DoubleClickLine(w, index);
}

bool SelectComboItem(HWND dialog, int id, int index) {
    HWND w = GetDlgItem(dialog, id);
    const Control *c = ControlOf(w);
    return c && c->kind == DI_COMBOBOX && PickLine(w, index);
}

std::string SelectedText(HWND dialog, int id) {
    HWND w = GetDlgItem(dialog, id);
    const Control *c = ControlOf(w);
    return c && c->kind == DI_EDIT ? SelectedPart(w) : std::string();
}

}  // namespace win16::test
