// Modal dialogs from registered templates: the dialog window, its layout in
// dialog units, the modal loop that keeps the one queue moving, the dialog
// keyboard (Tab, arrows, Enter, Esc), enabling windows and the focus.
#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLineEdit>
#include <QScreen>
#include <QWindow>

#include <cstdio>
#include <map>
#include <memory>

#include "dialog_internal.h"
#include "internal.h"
#include "win16/dialog.h"
#include "win16/qt.h"

namespace win16::impl::dialogs {
namespace {

// Every template dialog is created with this class, so its messages reach DialogWindowProc.
const char kDialogClass[] = "win16.dialog";
// Posted to a dialog once it is shown, so the test hook runs inside its loop.
constexpr UINT kShownMessage = 0x7FF0;

// A registered template, copied so the program's data may be temporary.
struct Template {
    std::string caption;        // window caption
    std::string fontName;       // font face as the template names it
    int pointSize;              // font size
    QRect units;                // position and size, dialog units
    DWORD style;                // WS_* bits
    std::vector<DLGITEM> items; // controls (texts point into texts below)
    // Each text lives in its own heap string, so the c_str pointers stored in items stay valid
    // when the vectors grow or the Template is moved.
    std::vector<std::unique_ptr<std::string>> texts;  // owns the items' texts
};

// A running dialog.
struct Running {
    DLGPROC proc;          // the program's dialog procedure
    bool ended = false;    // EndDialog was called
    int result = 0;        // what EndDialog was given
    int defaultId = IDOK;  // the default push button's id
    std::function<void(HWND)> shown;  // the test hook's action, once
    bool modeless = false;            // CreateDialog: forgotten when its window goes
};

// Lookups go through the lower-cased name, so they ignore letter case; registering a name again
// replaces the earlier template.
std::map<std::string, Template> templates;     // by lower-case name
// An entry lives from just after the window is created until the modal loop ends, or until a
// modeless dialog's WM_DESTROY. RunningOf answering null is how handlers learn that the dialog is
// gone.
std::map<UINT_PTR, Running> running;           // by dialog handle
std::function<void(HWND)> pendingShown;        // for the next dialog shown
// Kept up to date by SetFocus, EnableWindow and the toolkit's focusChanged signal. It can still
// name a destroyed window, which GetFocus checks for.
HWND focusWindow = nullptr;                    // what GetFocus answers

UINT_PTR Key(HWND w) { return reinterpret_cast<UINT_PTR>(w); }

std::string Lower(std::string s) {
    for (char &c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

Running *RunningOf(HWND dialog) {
    auto it = running.find(Key(dialog));
    return it == running.end() ? nullptr : &it->second;
}

// Rounds as the classic MulDiv does.
int MulDiv(int a, int b, int c) {
    // Computed in 64 bits and rounded half away from zero: MulDiv(5, 7, 4) is 35/4 = 8.75, which
    // gives 9, and MulDiv(-5, 7, 4) gives -9. c must be nonzero.
    long long p = (long long)a * b;
    return int(p >= 0 ? (p + c / 2) / c : (p - c / 2) / c);
}

// "Helv", "MS Sans Serif" and "System" are the desktop's sans-serif font
// (the system font bold, as the classic one looks); other names are asked
// for by name.
QFont TemplateFont(const Template &t) {
    // Lower-cased so that "MS Sans Serif" and "ms sans serif" match alike; an empty name also
    // takes the desktop font.
    std::string name = Lower(t.fontName);
    QFont f;
    if (name.empty() || name == "helv" || name == "ms sans serif" || name == "system") {
        f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        if (name == "system") f.setBold(true);
    } else {
        f = QFont(QString::fromLocal8Bit(t.fontName.c_str()));
    }
    f.setStyleHint(QFont::SansSerif);
    // A size of zero or less keeps the chosen font's own size.
    if (t.pointSize > 0) f.setPointSize(t.pointSize);
    return f;
}

// Dialog base units: the average width of the letters and the line height.
QSize BaseUnits(const QFont &font) {
    QFontMetrics fm(font);
    // The total advance of the 52 letters, divided by 52 and rounded: 338 pixels gives (338+26)/52
    // = 7. Both units are kept at least 1.
    int letters = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return QSize(std::max(1, (letters + 26) / 52), std::max(1, fm.height()));
}

// A horizontal dialog unit is a quarter of the base width and a vertical one an eighth of the base
// height. With base 7 by 16, x 40 becomes MulDiv(40,7,4) = 70 and y 20 becomes MulDiv(20,16,8) =
// 40.
QRect ToPixels(const QSize &base, int x, int y, int cx, int cy) {
    return QRect(MulDiv(x, base.width(), 4), MulDiv(y, base.height(), 8), MulDiv(cx, base.width(), 4),
                 MulDiv(cy, base.height(), 8));
}

LRESULT DialogWindowProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
    // A dialog window without a Running entry gets plain default handling. That includes the
    // messages sent while CreateWindow runs, before the entry exists, and messages after the entry
    // is erased.
    Running *r = RunningOf(w);
    if (!r) return DefWindowProc(w, msg, wParam, lParam);
    // A nonzero answer from the dialog procedure ends handling; FALSE lets the default dialog
    // behaviour below run.
    if (BOOL answer = r->proc ? r->proc(w, msg, wParam, lParam) : FALSE) return answer;
    // The procedure may have destroyed a modeless dialog, erasing its map entry and leaving r
    // dangling, so the entry is looked up again.
    if (!(r = RunningOf(w))) return 0;
    switch (msg) {
    case WM_CLOSE:
        // Closing a dialog is its Cancel; the procedure decides.
        SendMessage(w, WM_COMMAND, IDCANCEL, reinterpret_cast<LPARAM>(GetDlgItem(w, IDCANCEL)));
        return 0;
    case DM_GETDEFID:
        // Answers the id in the low word and DC_HASDEFID in the high word, or 0 when the default
        // id is 0.
        return r->defaultId ? MAKELONG(WORD(r->defaultId), DC_HASDEFID) : 0;
    case DM_SETDEFID:
        r->defaultId = int(wParam);
        return TRUE;
    case WM_INITDIALOG:
    case WM_COMMAND:
        return 0;
    case WM_DESTROY:
        // Only a modeless dialog forgets its entry here; DialogBoxParam erases a modal one after
        // its loop.
        if (r->modeless) running.erase(Key(w));
        return 0;
    case kShownMessage:
        // A modeless dialog has no loop of its own: the hook runs when
        // whoever serves the queue hands the message over.
        if (r->shown) {
            // The action is moved out and cleared before it runs, so it fires only once even if
            // the message arrives again.
            auto action = std::move(r->shown);
            r->shown = nullptr;
            action(w);
        }
        return 0;
    default:
        return DefWindowProc(w, msg, wParam, lParam);
    }
}

void RegisterDialogClass() {
    // Registration runs once per process, when the first dialog is created.
    static bool done = false;
    if (done) return;
    WNDCLASS wc{};
    wc.lpfnWndProc = DialogWindowProc;
    wc.lpszClassName = kDialogClass;
    RegisterClass(&wc);
    done = true;
}

// A control can take the focus only while it is both visible and enabled.
bool Usable(HWND w) { return IsWindowVisible(w) && IsWindowEnabled(w); }

// The next (or previous) control with a tab stop that can take the focus.
HWND NextTabItem(HWND dialog, HWND from, bool backwards) {
    std::vector<HWND> all = ControlsOf(dialog);
    if (all.empty()) return nullptr;
    auto n = int(all.size());
    // If from is not in the list (null, or not a control of this dialog), at becomes n and is then
    // moved so the search begins at the first control going forward, or at the last going
    // backward. The loop visits all n positions with wraparound, so from itself is the last
    // candidate: with only one tab stop, Tab stays on it.
    int at = int(std::find(all.begin(), all.end(), from) - all.begin());
    if (at == n) at = backwards ? 0 : n - 1;
    for (int step = 1; step <= n; ++step) {
        // Adding n before the second modulo keeps the index non-negative when stepping backward:
        // at 0, step 1 and n 4 give (-1 % 4 + 4) % 4 = 3.
        int i = ((backwards ? at - step : at + step) % n + n) % n;
        const Control *c = ControlOf(all[size_t(i)]);
        if ((c->style & WS_TABSTOP) && TakesFocus(*c) && Usable(all[size_t(i)])) return all[size_t(i)];
    }
    return nullptr;
}

// The next (or previous) control of from's group that can take the focus.
HWND NextGroupItem(HWND dialog, HWND from, bool backwards) {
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
    // Steps run from 1 to n-1, so from itself is never the answer; a group of one gives null.
    for (int step = 1; step < n; ++step) {
        int i = ((backwards ? pos - step : pos + step) % n + n) % n;
        if (TakesFocus(*ControlOf(group[size_t(i)])) && Usable(group[size_t(i)])) return group[size_t(i)];
    }
    return nullptr;
}

void FocusControl(HWND control, bool selectAll) {
    SetFocus(control);
    const Control *c = ControlOf(control);
    // Only an edit reached with selectAll, as Tab does it, has its text selected so that typing
    // replaces it; the arrow keys pass false.
    if (selectAll && c && c->kind == DI_EDIT)
        if (auto *edit = qobject_cast<QLineEdit *>(c->inner)) edit->selectAll();
}

void PressEnter(HWND dialog) {
    const Control *focused = ControlOf(focusWindow);
    int id;
    // A focused push button of this dialog is the one Enter presses. Otherwise the default id
    // comes from DM_GETDEFID, with IDOK used when the answer carries no DC_HASDEFID.
    if (focused && focused->dialog == dialog && IsPushButton(*focused)) {
        id = focused->id;
    } else {
        LRESULT def = SendMessage(dialog, DM_GETDEFID, 0, 0);
        // The low word is sign-extended so negative ids survive, e.g. 0xFFFF gives -1.
        id = HIWORD(def) == DC_HASDEFID ? int(short(LOWORD(def))) : IDOK;
    }
    HWND button = GetDlgItem(dialog, id);
    // A disabled button beeps and sends nothing. An id with no button still sends WM_COMMAND, with
    // a null control handle.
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
        // If the focus is not on a control, the search starts from null, which NextTabItem turns
        // into the first or last control.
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
        // Edits, list boxes and combo boxes keep the arrow keys for moving inside themselves;
        // false lets IsDialogMessage dispatch the key to them.
        if (!c || c->kind == DI_EDIT || c->kind == DI_LISTBOX || c->kind == DI_COMBOBOX) return false;
        HWND next = NextGroupItem(dialog, target, vk == VK_LEFT || vk == VK_UP);
        // The arrow is taken even when the group has nowhere to go, so the control never sees it.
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

void OnFocusChanged(QWidget *, QWidget *now) {
    if (!now) return;
    // The record changes only for a widget that maps to a handle different from the current focus.
    // The old window is sent WM_KILLFOCUS only if it still exists.
    if (HWND w = win16::qt::WindowOfWidget(now); w && w != focusWindow) {
        HWND old = focusWindow;
        focusWindow = w;
        if (old && IsWindow(old)) SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(w), 0);
        SendMessage(w, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    }
}

void FollowToolkitFocus() {
    static bool done = false;
    if (done || !qApp) return;
    // Connected once, with qApp as the context object, so the connection ends with the
    // application.
    QObject::connect(qApp, &QApplication::focusChanged, qApp, &OnFocusChanged);
    done = true;
}

// Where the dialog goes: its place relative to the owner's client origin,
// kept on the screen.
QPoint Placement(HWND owner, const QRect &px) {
    QPoint origin(0, 0);
    if (Window *o = FindWindow(owner)) {
        QWidget *ow = o->widget;
        // With a visible owner, the on-screen position of its widget's client origin is used;
        // otherwise its stored geometry's corner. Without an owner, the screen origin is used.
        origin = ow && ow->isVisible() ? ow->mapToGlobal(QPoint(0, 0)) : o->geometry.topLeft();
    }
    QPoint at = origin + px.topLeft();
    if (QScreen *s = QGuiApplication::primaryScreen()) {
        QRect screen = s->availableGeometry();
        // Clamped to the available area, and the max pins a dialog wider than the screen to the
        // left edge. In an area spanning 0 to 1919, a 400-wide dialog at x 1700 moves to 1519.
        at.setX(std::clamp(at.x(), screen.left(), std::max(screen.left(), screen.right() - px.width())));
        at.setY(std::clamp(at.y(), screen.top(), std::max(screen.top(), screen.bottom() - px.height())));
    }
    return at;
}

HWND TopLevelOf(HWND w) {
    // Walks up through owners while the window is a child, so a dialog opened from a control is
    // owned by that control's top-level window.
    for (Window *win = FindWindow(w); win && IsChild(*win); win = FindWindow(win->owner)) w = win->owner;
    return w;
}

// Makes the dialog window and its controls, hidden.
HWND CreateDialogWindow(HINSTANCE instance, const Template &t, HWND owner) {
    RegisterDialogClass();
    QFont font = TemplateFont(t);
    QSize base = BaseUnits(font);
    QRect client = ToPixels(base, t.units.x(), t.units.y(), t.units.width(), t.units.height());
    QPoint at = Placement(owner, client);
    // A dialog always starts as a hidden popup: WS_VISIBLE and WS_CHILD from the template are
    // dropped, and the caller shows it later.
    DWORD style = (t.style & ~(WS_VISIBLE | WS_CHILD)) | WS_POPUP;
    HWND dialog = CreateWindow(kDialogClass, t.caption.c_str(), style, at.x(), at.y(), client.width(),
                               client.height(), owner, nullptr, instance, nullptr);
    if (!dialog) return nullptr;
    QWidget *widget = win16::qt::WidgetOf(dialog);
    // CustomizeWindowHint turns off the default decorations, so only the caption and close button
    // the template asks for appear.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if (t.style & WS_CAPTION) flags |= Qt::WindowTitleHint;
    if (t.style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    widget->setWindowFlags(flags);
    widget->setFont(font);
    // Fixed to the client size computed from dialog units; the dialog itself never takes the
    // keyboard focus, only its controls do.
    widget->setFixedSize(client.size());
    widget->setFocusPolicy(Qt::NoFocus);
    WatchKeys(widget, dialog);
    for (const DLGITEM &item : t.items) {
        QRect px = ToPixels(base, item.x, item.y, item.cx, item.cy);
        // A control that cannot be created is reported and skipped; the dialog still comes up
        // without it.
        if (!CreateControl(dialog, item, px, instance))
            std::fprintf(stderr, "dialog \"%s\": control %d could not be made\n", t.caption.c_str(), item.id);
    }
    return dialog;
}

}  // namespace

}  // namespace win16::impl::dialogs

using namespace win16::impl;
using namespace win16::impl::dialogs;

void RegisterDialogTemplate(LPCSTR name, const DLGTEMPLATE *d) {
    // Values up to 0xFFFF are integer resource ids cast to pointers; they are refused here before
    // anything is read as text.
    if (!name || !*name || reinterpret_cast<UINT_PTR>(name) <= 0xFFFF || !d) {
        std::fprintf(stderr, "dialog template: a name and a template are needed\n");
        return;
    }
    // An itemCount of 0 needs no items array; a negative count, a missing array or a non-positive
    // size is refused.
    if (d->itemCount < 0 || (d->itemCount > 0 && !d->items) || d->cx <= 0 || d->cy <= 0) {
        std::fprintf(stderr, "dialog template \"%s\": size or item list is not valid\n", name);
        return;
    }
    Template t;
    t.caption = d->caption ? d->caption : "";
    t.fontName = d->fontName ? d->fontName : "";
    t.pointSize = d->pointSize;
    t.units = QRect(d->x, d->y, d->cx, d->cy);
    t.style = d->style;
    for (int i = 0; i < d->itemCount; ++i) {
        DLGITEM item = d->items[i];
        t.texts.push_back(std::make_unique<std::string>(item.text ? item.text : ""));
        item.text = t.texts.back()->c_str();
        t.items.push_back(item);
    }
    templates[Lower(name)] = std::move(t);
}

int DialogBox(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc) {
    return DialogBoxParam(instance, name, owner, proc, 0);
}

int DialogBoxParam(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
    if (!name || reinterpret_cast<UINT_PTR>(name) <= 0xFFFF) {
        std::fprintf(stderr, "DialogBox: templates are named by text here\n");
        return -1;
    }
    auto found = templates.find(Lower(name));
    if (found == templates.end()) {
        std::fprintf(stderr, "DialogBox: no dialog template \"%s\" is registered\n", name);
        return -1;
    }
    if (!QApplication::instance()) return -1;
    FollowToolkitFocus();
    // A child owner is replaced by its top-level window, and an owner that is not a window of this
    // process is dropped.
    owner = owner ? TopLevelOf(owner) : nullptr;
    if (owner && !FindWindow(owner)) owner = nullptr;
    HWND dialog = CreateDialogWindow(instance, found->second, owner);
    if (!dialog) return -1;

    // The entry is made only after the window exists. The last DI_DEFPUSHBUTTON in the template
    // becomes the default.
    Running &r = running[Key(dialog)];
    r.proc = proc;
    for (const DLGITEM &item : found->second.items)
        if (item.kind == DI_DEFPUSHBUTTON) r.defaultId = item.id;
    HWND before = GetFocus();
    HWND first = NextTabItem(dialog, nullptr, false);
    // WM_INITDIALOG receives the first tab stop. A nonzero answer puts the focus there; zero
    // leaves the focus as the procedure set it.
    LRESULT init = SendMessage(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
    if (init && first && IsWindow(first)) FocusControl(first, true);

    bool disabledOwner = false;
    Running *state = RunningOf(dialog);
    // The procedure may call EndDialog during WM_INITDIALOG; the dialog is then never shown and
    // the result is returned at once.
    if (state && !state->ended) {
        if (owner && IsWindowEnabled(owner)) {
            // The owner is disabled only if it was enabled, and the flag records this so that only
            // such an owner is enabled again afterwards.
            EnableWindow(owner, FALSE);
            disabledOwner = true;
        }
        QWidget *widget = win16::qt::WidgetOf(dialog);
        widget->setWindowModality(Qt::ApplicationModal);
        if (QWidget *ow = win16::qt::WidgetOf(owner); ow && ow->isVisible() && ow->windowHandle()) {
            // winId() forces a native window to exist, so windowHandle() is non-null and the
            // transient parent can be set before the dialog is shown.
            widget->winId();
            if (widget->windowHandle()) widget->windowHandle()->setTransientParent(ow->windowHandle());
        }
        ShowWindow(dialog, SW_SHOWNORMAL);
        // On the offscreen platform, raising and activating are skipped.
        if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
            widget->raise();
            widget->activateWindow();
        }
        // If the focus record is on one of this dialog's controls, that widget is focused again
        // now that the dialog is shown.
        if (focusWindow && ControlOf(focusWindow) && ControlOf(focusWindow)->dialog == dialog)
            win16::qt::WidgetOf(focusWindow)->setFocus(Qt::OtherFocusReason);
        if (pendingShown) {
            state->shown = std::move(pendingShown);
            pendingShown = nullptr;
            PostMessage(dialog, kShownMessage, 0, 0);
        }
        // The loop runs until EndDialog marks the entry ended or the entry disappears. Each
        // message is first checked for the test hook's message, then handed to IsDialogMessage.
        win16::qt::RunModalLoop([dialog] { Running *s = RunningOf(dialog); return !s || s->ended; },
                                [dialog](MSG &m) {
                                    if (m.hwnd == dialog && m.message == kShownMessage) {
                                        if (Running *s = RunningOf(dialog); s && s->shown) {
                                            auto action = std::move(s->shown);
                                            s->shown = nullptr;
                                            action(dialog);
                                        }
                                        return true;
                                    }
                                    return IsDialogMessage(dialog, &m) != FALSE;
                                });
    }
    state = RunningOf(dialog);
    // The answer is -1 when no EndDialog recorded a result.
    int result = state && state->ended ? state->result : -1;
    // The owner is enabled again before the dialog goes, so it can take
    // the activation back.
    if (disabledOwner && IsWindow(owner)) EnableWindow(owner, TRUE);
    // The entry is erased before DestroyWindow, so the destroy messages go to DefWindowProc rather
    // than to the dialog procedure.
    running.erase(Key(dialog));
    if (IsWindow(dialog)) DestroyWindow(dialog);
    // A focus record left on a destroyed control is cleared, then the focus goes back to the
    // window that held it before, if that window still exists.
    if (focusWindow && !IsWindow(focusWindow)) focusWindow = nullptr;
    if (before && IsWindow(before)) SetFocus(before);
    return result;
}

namespace win16::impl::dialogs {

// Builds a modeless dialog the way DialogBoxParam builds a modal one, but runs no loop and neither
// moves the owner up to its top level nor disables it. *visible reports whether the template asked
// to be shown; showing the dialog is left to the caller.
HWND MakeModelessDialog(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param, bool *visible) {
    *visible = false;
    if (!name || reinterpret_cast<UINT_PTR>(name) <= 0xFFFF) {
        std::fprintf(stderr, "CreateDialog: templates are named by text here\n");
        return nullptr;
    }
    auto found = templates.find(Lower(name));
    if (found == templates.end()) {
        std::fprintf(stderr, "CreateDialog: no dialog template \"%s\" is registered\n", name);
        return nullptr;
    }
    if (!QApplication::instance()) return nullptr;
    FollowToolkitFocus();
    if (owner && !FindWindow(owner)) owner = nullptr;
    HWND dialog = CreateDialogWindow(instance, found->second, owner);
    if (!dialog) return nullptr;
    Running &r = running[Key(dialog)];
    r.proc = proc;
    r.modeless = true;
    for (const DLGITEM &item : found->second.items)
        if (item.kind == DI_DEFPUSHBUTTON) r.defaultId = item.id;
    HWND first = NextTabItem(dialog, nullptr, false);
    LRESULT init = SendMessage(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
    // A procedure that destroys the dialog during WM_INITDIALOG leaves no handle to return; the
    // entry went with WM_DESTROY.
    if (!IsWindow(dialog)) return nullptr;  // the procedure destroyed it
    if (init && first && IsWindow(first)) FocusControl(first, true);
    *visible = (found->second.style & WS_VISIBLE) != 0;
    return dialog;
}

void ArmShownHook(HWND dialog) {
    Running *r = RunningOf(dialog);
    // Needs a running dialog and a hook armed by OnDialogShown. The posted message runs the hook
    // once, inside whatever loop serves the queue.
    if (!r || !pendingShown) return;
    r->shown = std::move(pendingShown);
    pendingShown = nullptr;
    PostMessage(dialog, kShownMessage, 0, 0);
}

}  // namespace win16::impl::dialogs

BOOL EndDialog(HWND dialog, int result) {
    Running *r = RunningOf(dialog);
    if (!r) return FALSE;
    r->ended = true;
    r->result = result;
    // Only hides the window and records the result. For a modal dialog, the loop then sees the
    // ended flag and DialogBoxParam destroys the window.
    if (QWidget *w = win16::qt::WidgetOf(dialog)) w->hide();
    PostMessage(dialog, WM_NULL, 0, 0);  // wakes the dialog's loop
    return TRUE;
}

BOOL IsDialogMessage(HWND dialog, MSG *msg) {
    if (!msg || !RunningOf(dialog)) return FALSE;
    HWND target = msg->hwnd;
    const Control *c = ControlOf(target);
    // Only messages for the dialog itself or for one of its own controls are taken; any other
    // message answers FALSE, for the caller to dispatch.
    if (target != dialog && (!c || c->dialog != dialog)) return FALSE;
    if (msg->message == WM_KEYDOWN &&
        DialogKey(dialog, target, UINT(msg->wParam), (msg->lParam & kShiftHeld) != 0))
        return TRUE;
    // The characters produced by Enter, Esc and Tab are swallowed, so a control does not also act
    // on them.
    if (msg->message == WM_CHAR && (msg->wParam == '\r' || msg->wParam == 27 || msg->wParam == '\t')) return TRUE;
    // Every other message for the dialog is translated and dispatched here, so TRUE means the
    // message has been handled.
    TranslateMessage(msg);
    DispatchMessage(msg);
    return TRUE;
}

HWND GetDlgItem(HWND dialog, int id) {
    // When ids repeat, the first control with the id wins; the answer is null when none matches.
    for (HWND w : ControlsOf(dialog))
        if (ControlOf(w)->id == id) return w;
    return nullptr;
}

int GetDlgCtrlID(HWND control) {
    const Control *c = ControlOf(control);
    return c ? c->id : 0;
}

BOOL SetDlgItemText(HWND dialog, int id, LPCSTR text) {
    HWND w = GetDlgItem(dialog, id);
    return w ? SetWindowText(w, text) : FALSE;
}

int GetDlgItemText(HWND dialog, int id, LPSTR buffer, int size) {
    HWND w = GetDlgItem(dialog, id);
    if (!w) {
        if (buffer && size > 0) *buffer = 0;
        return 0;
    }
    return GetWindowText(w, buffer, size);
}

void SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
    // A signed value is the UINT read back as an int: 0xFFFFFFFF shows as -1 when signed and as
    // 4294967295 unsigned.
    std::string text = isSigned ? std::to_string(int(value)) : std::to_string(value);
    SetDlgItemText(dialog, id, text.c_str());
}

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
    // Accepts leading spaces, one minus sign when signed, at least one digit, then only trailing
    // spaces. Anything else, including a lone "-", answers 0 with *translated left FALSE.
    if (*p < '0' || *p > '9') return 0;
    unsigned long long v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + unsigned(*p - '0');
        // Reading stops as soon as the value passes the range. 0x80000000 is allowed while reading
        // a signed number so that "-2147483648" parses; the later check refuses that value without
        // a minus.
        if (v > (isSigned ? 0x80000000ULL : 0xFFFFFFFFULL)) return 0;
    }
    while (*p == ' ') ++p;
    if (*p) return 0;
    if (isSigned && !negative && v > 0x7FFFFFFFULL) return 0;
    if (translated) *translated = TRUE;
    // Negating in 64 bits and then truncating gives the two's-complement UINT: "-5" returns
    // 0xFFFFFFFB.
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

BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
    // Sets each control whose id lies between first and last inclusive, checking only the one
    // equal to check; answers FALSE when no id is in the range.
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

BOOL EnableWindow(HWND w, BOOL enable) {
    Window *win = FindWindow(w);
    if (!win) return FALSE;
    BOOL wasDisabled = (win->style & WS_DISABLED) ? TRUE : FALSE;
    // Asking for the state the window already has changes nothing and sends no WM_ENABLE; the
    // answer is always the previous disabled state.
    if (bool(enable) == !wasDisabled) return wasDisabled;
    if (enable) win->style &= ~DWORD(WS_DISABLED);
    else win->style |= WS_DISABLED;
    if (win->widget) win->widget->setEnabled(enable != FALSE);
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
    // A focus record naming a destroyed window counts as no focus, so no WM_KILLFOCUS is sent to
    // it.
    HWND old = focusWindow && IsWindow(focusWindow) ? focusWindow : nullptr;
    // An unknown non-null handle changes nothing and answers null; null itself removes the focus.
    if (w && !FindWindow(w)) return nullptr;
    if (w == old) return old;
    focusWindow = w;
    // The record is set before either message, so handlers that call GetFocus see the new window;
    // the old window is told before the new one.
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

// The action waits for the next dialog shown, modal or, through ArmShownHook, modeless, and runs
// once inside its message loop.
void OnDialogShown(std::function<void(HWND)> action) { pendingShown = std::move(action); }

bool ClickDlgItem(HWND dialog, int id) {
    HWND w = GetDlgItem(dialog, id);
    const Control *c = ControlOf(w);
    // Only enabled controls that can take the focus and are neither edits nor list boxes can be
    // clicked.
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

void PressKey(HWND dialog, int key) {
    MSG m{};
    HWND focus = GetFocus();
    const Control *c = ControlOf(focus);
    // The key goes to the focused window when it is a control of this dialog, and otherwise to the
    // dialog itself.
    m.hwnd = c && c->dialog == dialog ? focus : dialog;
    m.message = WM_KEYDOWN;
    m.wParam = WPARAM(key);
    m.lParam = 1;
    // IsDialogMessage answers FALSE only when the dialog is not running or the target is not its
    // own; the key is then dispatched normally.
    if (!IsDialogMessage(dialog, &m)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
}

// The caption, followed by each nonempty control text on its own line, each read into 4096 bytes.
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

bool DialogRunning(HWND dialog) {
    Running *r = RunningOf(dialog);
    return r && !r->ended;
}

bool DoubleClickListItem(HWND dialog, int id, int index) {
    HWND w = GetDlgItem(dialog, id);
    const Control *c = ControlOf(w);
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
    // Anything that is not an edit control answers an empty string.
    return c && c->kind == DI_EDIT ? SelectedPart(w) : std::string();
}

}  // namespace win16::test
