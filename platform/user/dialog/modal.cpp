// Running dialogs: DialogBox's modal loop, which keeps the one queue moving
// while it waits, the modeless dialog CreateDialog makes, and EndDialog.
#include <QApplication>

#include <map>

#include "internal.h"
#include "../internal.h"
#include "../qt.h"
#include "win16/testing.h"

namespace win16::user::dialog {
namespace {

// Each entry lives from StartRunning until ForgetRunning, keyed by the dialog's handle value. The
// modal loop's end test, EndDialog and the test hooks all find a dialog's state here.
std::map<UINT_PTR, Running> running;     // by dialog handle
// Set by win16::test::OnDialogShown and taken by the next dialog that DialogBoxParam or
// ArmShownHook arms. It runs when the posted kShownMessage is reached in the queue.
std::function<void(HWND)> pendingShown;  // for the next dialog shown

UINT_PTR Key(HWND w) { return reinterpret_cast<UINT_PTR>(w); }

// The running state of a dialog just made, with its default button.
Running &StartRunning(HWND dialog, const Template &t, DLGPROC proc) {
    // operator[] makes a default entry when the handle has none.
    Running &r = running[Key(dialog)];
    r.proc = proc;
    // Each default push button overwrites the last, so the template's final DI_DEFPUSHBUTTON is
    // the default. With none, defaultId keeps its default.
    for (const DLGITEM &item : t.items)
        if (item.kind == DI_DEFPUSHBUTTON) r.defaultId = item.id;
    return r;
}

}  // namespace

// A std::map node does not move on other inserts. Callers still look the entry up again after
// calls that may have run ForgetRunning.
Running *RunningOf(HWND dialog) {
    auto it = running.find(Key(dialog));
    return it == running.end() ? nullptr : &it->second;
}

void ForgetRunning(HWND dialog) { running.erase(Key(dialog)); }

// The action is moved out and cleared before it runs, so it runs at most once, even if it
// re-enters or ends the dialog.
void RunShownHook(HWND dialog) {
    Running *r = RunningOf(dialog);
    if (!r || !r->shown) return;
    auto action = std::move(r->shown);
    r->shown = nullptr;
    action(dialog);
}

// *visible stays false on every path that returns null. A procedure that destroys the dialog
// during WM_INITDIALOG also gives null.
HWND MakeModelessDialog(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, bool *visible) {
    *visible = false;
    const Template *t = FindTemplate(name, "CreateDialog");
    if (!t || !QApplication::instance()) return nullptr;
    FollowToolkitFocus();
    if (owner && !FindWindow(owner)) owner = nullptr;
    HWND dialog = CreateDialogWindow(instance, *t, owner);
    if (!dialog) return nullptr;
    StartRunning(dialog, *t, proc).modeless = true;
    // The first tab stop goes as WM_INITDIALOG's wParam. A nonzero answer from the procedure gives
    // that control the focus.
    HWND first = NextTabItem(dialog, nullptr, false);
    LRESULT init = SendMessage(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), 0);
    if (!IsWindow(dialog)) return nullptr;  // the procedure destroyed it
    if (init && first && IsWindow(first)) FocusControl(first, true);
    *visible = (t->style & WS_VISIBLE) != 0;
    return dialog;
}

void ArmShownHook(HWND dialog) {
    Running *r = RunningOf(dialog);
    if (!r || !pendingShown) return;
    r->shown = std::move(pendingShown);
    pendingShown = nullptr;
    PostMessage(dialog, kShownMessage, 0, 0);
}

}  // namespace win16::user::dialog

using namespace win16::user;
using namespace win16::user::dialog;

int DialogBox(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc) {
    return DialogBoxParam(instance, name, owner, proc, 0);
}

// Gives -1 when the template is unknown, there is no application, the window cannot be made, or
// the entry is gone without an EndDialog result.
int DialogBoxParam(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
    const Template *t = FindTemplate(name, "DialogBox");
    if (!t) return -1;
    if (!QApplication::instance()) return -1;
    FollowToolkitFocus();
    owner = owner ? TopLevelOf(owner) : nullptr;
    if (owner && !FindWindow(owner)) owner = nullptr;
    HWND dialog = CreateDialogWindow(instance, *t, owner);
    if (!dialog) return -1;

    StartRunning(dialog, *t, proc);
    // The focus from before the dialog is given back once it is gone.
    HWND before = GetFocus();
    HWND first = NextTabItem(dialog, nullptr, false);
    LRESULT init = SendMessage(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
    if (init && first && IsWindow(first)) FocusControl(first, true);

    bool disabledOwner = false;
    // Looked up again because the procedure may call EndDialog during WM_INITDIALOG. Then the
    // dialog is never shown, and that call's result is returned.
    Running *state = RunningOf(dialog);
    if (state && !state->ended) {
        // Only an owner that was enabled is disabled, so only such an owner is enabled again
        // afterwards.
        if (owner && IsWindowEnabled(owner)) {
            EnableWindow(owner, FALSE);
            disabledOwner = true;
        }
        QWidget *widget = win16::qt::WidgetOf(dialog);
        widget->setWindowModality(Qt::ApplicationModal);
        ShowWindow(dialog, SW_SHOWNORMAL);
        if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
            widget->raise();
            widget->activateWindow();
        }
        HWND focus = FocusedWindow();
        if (focus && ControlOf(focus) && ControlOf(focus)->dialog == dialog)
            win16::qt::WidgetOf(focus)->setFocus(Qt::OtherFocusReason);
        if (pendingShown) {
            state->shown = std::move(pendingShown);
            pendingShown = nullptr;
            PostMessage(dialog, kShownMessage, 0, 0);
        }
        // The loop stops once the entry is gone or ended. The filter runs the shown hook for its
        // own message and gives others to IsDialogMessage, answering whether it handled them.
        win16::qt::RunModalLoop([dialog] { Running *s = RunningOf(dialog); return !s || s->ended; },
                                [dialog](MSG &m) {
                                    if (m.hwnd == dialog && m.message == kShownMessage) {
                                        RunShownHook(dialog);
                                        return true;
                                    }
                                    return IsDialogMessage(dialog, &m) != FALSE;
                                });
    }
    state = RunningOf(dialog);
    int result = state && state->ended ? state->result : -1;
    // The owner is enabled again before the dialog goes, so it can take
    // the activation back.
    if (disabledOwner && IsWindow(owner)) EnableWindow(owner, TRUE);
    ForgetRunning(dialog);
    if (IsWindow(dialog)) DestroyWindow(dialog);
    GetFocus();  // forgets a focus window that went with the dialog
    if (before && IsWindow(before)) SetFocus(before);
    return result;
}

// Only marks the entry and hides the widget. DialogBoxParam destroys the dialog, so EndDialog(d,
// 7) makes its DialogBoxParam return 7. Answers FALSE for a handle with no running entry.
BOOL EndDialog(HWND dialog, int result) {
    Running *r = RunningOf(dialog);
    if (!r) return FALSE;
    r->ended = true;
    r->result = result;
    if (QWidget *w = win16::qt::WidgetOf(dialog)) w->hide();
    PostMessage(dialog, WM_NULL, 0, 0);  // wakes the dialog's loop
    return TRUE;
}

namespace win16::test {

void OnDialogShown(std::function<void(HWND)> action) { pendingShown = std::move(action); }

// True from the dialog's start until EndDialog marks it or its entry is forgotten.
bool DialogRunning(HWND dialog) {
    Running *r = RunningOf(dialog);
    return r && !r->ended;
}

}  // namespace win16::test
