// The dialog keyboard (Tab, arrows, Enter, Esc), the keyboard focus and
// enabling windows.
#include <QApplication>
#include <QLineEdit>

#include <algorithm>

#include "internal.h"
#include "../internal.h"
#include "../qt.h"
#include "win16/testing.h"

namespace win16::user::dialog {
namespace {

// The one record of the keyboard focus, written by SetFocus, EnableWindow and OnFocusChanged; it
// can outlive its window, which GetFocus then drops.
HWND focusWindow = nullptr;  // what GetFocus answers

bool Usable(HWND w) { return IsWindowVisible(w) && IsWindowEnabled(w); }

// The next (or previous) control of from's group that can take the focus.
HWND NextGroupItem(HWND dialog, HWND from, bool backwards) {
    // A group runs from the nearest WS_GROUP control at or before from up to the next WS_GROUP
    // control after it: with A(group) B C D(group), from C the group is A B C, and forward from C
    // wraps to A. From itself is never answered.
    std::vector<HWND> all = ControlsOf(dialog);
    auto at = std::find(all.begin(), all.end(), from);
    if (at == all.end()) return nullptr;
    auto begin = at;
    while (begin != all.begin() && !(ControlOf(*begin)->style & WS_GROUP)) --begin;
    auto end = at + 1;
    while (end != all.end() && !(ControlOf(*end)->style & WS_GROUP)) ++end;
    std::vector<HWND> group(begin, end);
    auto n = int(group.size());
    int pos = int(std::find(group.begin(), group.end(), from) - group.begin());
    for (int step = 1; step < n; ++step) {
        int i = ((backwards ? pos - step : pos + step) % n + n) % n;
        if (TakesFocus(*ControlOf(group[size_t(i)])) && Usable(group[size_t(i)])) return group[size_t(i)];
    }
    return nullptr;
}

void PressEnter(HWND dialog) {
    const Control *focused = ControlOf(focusWindow);
    int id;
    // A focused push button of this dialog is what Enter presses; otherwise the default id, and
    // IDOK when the dialog reports none.
    if (focused && focused->dialog == dialog && IsPushButton(*focused)) {
        id = focused->id;
    } else {
        LRESULT def = SendMessage(dialog, DM_GETDEFID, 0, 0);
        id = HIWORD(def) == DC_HASDEFID ? int(short(LOWORD(def))) : IDOK;
    }
    HWND button = GetDlgItem(dialog, id);
    // A disabled button only beeps; an id with no button still sends the command, with a null
    // control.
    if (button && !IsWindowEnabled(button)) {
        MessageBeep(0);
        return;
    }
    SendMessage(dialog, WM_COMMAND, WPARAM(MAKELONG(WORD(id), BN_CLICKED)), reinterpret_cast<LPARAM>(button));
}

// The dialog's keys; false for the ones the control itself handles.
bool DialogKey(HWND dialog, HWND target, UINT vk, bool shift) {
    switch (vk) {
    case VK_TAB: {
        // Focus outside this dialog's controls counts as no starting control.
        HWND from = ControlOf(focusWindow) ? focusWindow : nullptr;
        if (HWND next = NextTabItem(dialog, from, shift)) FocusControl(next, true);
        return true;
    }
    case VK_RETURN:
        PressEnter(dialog);
        return true;
    case VK_ESCAPE:
        // As on the classic platform: always Cancel's command, whether or
        // not the dialog has such a button; the procedure decides.
        SendMessage(dialog, WM_COMMAND, WPARAM(MAKELONG(IDCANCEL, BN_CLICKED)),
                    reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
        return true;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN: {
        const Control *c = ControlOf(target);
        // Edits, list boxes and drop-down lists keep the arrows; false lets the message be
        // dispatched to them.
        if (!c || c->kind == DI_EDIT || c->kind == DI_LISTBOX || c->kind == DI_COMBOBOX) return false;
        HWND next = NextGroupItem(dialog, target, vk == VK_LEFT || vk == VK_UP);
        // A group with no other usable member still swallows the key.
        if (!next) return true;
        FocusControl(next, false);
        // An auto radio button reached by the arrows is chosen at once.
        if (ControlOf(next)->kind == DI_AUTORADIOBUTTON) ClickControl(next);
        return true;
    }
    default:
        return false;
    }
}

// Mirrors focus moves the toolkit makes itself, such as clicks, sending the kill and set messages;
// a widget of no window, or the window already recorded, changes nothing.
void OnFocusChanged(QWidget *, QWidget *now) {
    if (!now) return;
    if (HWND w = win16::qt::WindowOfWidget(now); w && w != focusWindow) {
        HWND old = focusWindow;
        focusWindow = w;
        if (old && IsWindow(old)) SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(w), 0);
        SendMessage(w, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    }
}

}  // namespace

HWND FocusedWindow() { return GetFocus(); }

// Connects once, and only once an application object exists, so an early call just tries again
// next time.
void FollowToolkitFocus() {
    static bool done = false;
    if (done || !qApp) return;
    QObject::connect(qApp, &QApplication::focusChanged, qApp, &OnFocusChanged);
    done = true;
}

HWND NextTabItem(HWND dialog, HWND from, bool backwards) {
    std::vector<HWND> all = ControlsOf(dialog);
    if (all.empty()) return nullptr;
    auto n = int(all.size());
    int at = int(std::find(all.begin(), all.end(), from) - all.begin());
    // A from not among the controls starts just before the first (forward) or just after the last
    // (backwards).
    if (at == n) at = backwards ? 0 : n - 1;
    // Up to n steps, so from itself is answered when it is the only usable tab stop.
    for (int step = 1; step <= n; ++step) {
        int i = ((backwards ? at - step : at + step) % n + n) % n;
        const Control *c = ControlOf(all[size_t(i)]);
        if ((c->style & WS_TABSTOP) && TakesFocus(*c) && Usable(all[size_t(i)])) return all[size_t(i)];
    }
    return nullptr;
}

void FocusControl(HWND control, bool selectAll) {
    SetFocus(control);
    const Control *c = ControlOf(control);
    if (selectAll && c && c->kind == DI_EDIT)
        if (auto *edit = qobject_cast<QLineEdit *>(c->inner)) edit->selectAll();
}

}  // namespace win16::user::dialog

using namespace win16::user;
using namespace win16::user::dialog;

// FALSE for a dialog that is not running or a message aimed outside it and its controls; TRUE for
// everything else, dispatched when the dialog keyboard does not take it.
BOOL IsDialogMessage(HWND dialog, MSG *msg) {
    if (!msg || !RunningOf(dialog)) return FALSE;
    HWND target = msg->hwnd;
    const Control *c = ControlOf(target);
    if (target != dialog && (!c || c->dialog != dialog)) return FALSE;
    if (msg->message == WM_KEYDOWN &&
        DialogKey(dialog, target, UINT(msg->wParam), (msg->lParam & kShiftHeld) != 0))
        return TRUE;
    // The characters of Enter, Esc and Tab are swallowed so they never reach a control.
    if (msg->message == WM_CHAR && (msg->wParam == '\r' || msg->wParam == 27 || msg->wParam == '\t')) return TRUE;
    TranslateMessage(msg);
    DispatchMessage(msg);
    return TRUE;
}

BOOL EnableWindow(HWND w, BOOL enable) {
    Window *win = FindWindow(w);
    if (!win) return FALSE;
    BOOL wasDisabled = (win->style & WS_DISABLED) ? TRUE : FALSE;
    // No change returns at once, with no WM_ENABLE: enabling an enabled window answers FALSE.
    if (bool(enable) == !wasDisabled) return wasDisabled;
    if (enable) win->style &= ~DWORD(WS_DISABLED);
    else win->style |= WS_DISABLED;
    if (win->widget) win->widget->setEnabled(enable != FALSE);
    // A menu already open on a window that is disabled now would still
    // send its commands.
    if (!enable) CloseSystemMenu(w);
    if (!enable && focusWindow == w) {
        // A window that takes no input loses the focus, and is told so.
        focusWindow = nullptr;
        SendMessage(w, WM_KILLFOCUS, 0, 0);
    }
    SendMessage(w, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND w) {
    Window *win = FindWindow(w);
    return win && !(win->style & WS_DISABLED) ? TRUE : FALSE;
}

HWND SetFocus(HWND w) {
    HWND old = focusWindow && IsWindow(focusWindow) ? focusWindow : nullptr;
    // An unknown window leaves the focus as it is and answers null; a null w clears the focus.
    if (w && !FindWindow(w)) return nullptr;
    if (w == old) return old;
    // Recorded before the messages so their handlers see the new focus, and before the toolkit's
    // setFocus so OnFocusChanged finds it already recorded and sends nothing twice.
    focusWindow = w;
    if (old) SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(w), 0);
    if (w) {
        SendMessage(w, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
        if (QWidget *widget = win16::qt::WidgetOf(w)) widget->setFocus(Qt::OtherFocusReason);
    }
    return old;
}

HWND GetFocus() {
    if (focusWindow && !IsWindow(focusWindow)) focusWindow = nullptr;
    return focusWindow;
}

namespace win16::test {

void PressKey(HWND dialog, int key) {
    MSG m{};
    HWND focus = GetFocus();
    const Control *c = ControlOf(focus);
    // Keys go to the focused control when it belongs to this dialog, else to the dialog; the
    // lParam carries no Shift bit, so Tab moves forward.
    m.hwnd = c && c->dialog == dialog ? focus : dialog;
    m.message = WM_KEYDOWN;
    m.wParam = WPARAM(key);
    m.lParam = 1;
    if (!IsDialogMessage(dialog, &m)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
}

}  // namespace win16::test
