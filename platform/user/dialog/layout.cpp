// The dialog window: its class and default answers, where it goes on the
// screen and its controls laid out from the template.
#include <QApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cstdio>

#include "internal.h"
#include "../internal.h"
#include "../qt.h"

namespace win16::user::dialog {
namespace {

const char kDialogClass[] = "win16.dialog";

LRESULT DialogWindowProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
    Running *r = RunningOf(w);
    if (!r) return DefWindowProc(w, msg, wParam, lParam);
    if (BOOL answer = r->proc ? r->proc(w, msg, wParam, lParam) : FALSE) return answer;
    if (!(r = RunningOf(w))) return 0;
    switch (msg) {
    case WM_CLOSE:
        // Closing a dialog is its Cancel; the procedure decides.
        SendMessage(w, WM_COMMAND, IDCANCEL, reinterpret_cast<LPARAM>(GetDlgItem(w, IDCANCEL)));
        return 0;
    case DM_GETDEFID:
        return r->defaultId ? MAKELONG(WORD(r->defaultId), DC_HASDEFID) : 0;
    case DM_SETDEFID:
        r->defaultId = int(wParam);
        return TRUE;
    case WM_INITDIALOG:
    case WM_COMMAND:
        return 0;
    case WM_DESTROY:
        if (r->modeless) ForgetRunning(w);
        return 0;
    case kShownMessage:
        // A modeless dialog has no loop of its own: the hook runs when
        // whoever serves the queue hands the message over.
        RunShownHook(w);
        return 0;
    default:
        return DefWindowProc(w, msg, wParam, lParam);
    }
}

void RegisterDialogClass() {
    static bool done = false;
    if (done) return;
    WNDCLASS wc{};
    wc.lpfnWndProc = DialogWindowProc;
    wc.lpszClassName = kDialogClass;
    RegisterClass(&wc);
    done = true;
}

// Where the dialog goes: its place relative to the owner's client origin,
// kept on the screen.
QPoint Placement(HWND owner, const QRect &px) {
    QPoint origin(0, 0);
    if (Window *o = FindWindow(owner)) {
        QWidget *ow = o->widget;
        origin = ow && ow->isVisible() ? ow->mapToGlobal(QPoint(0, 0)) : o->geometry.topLeft();
    }
    QPoint at = origin + px.topLeft();
    if (QScreen *s = QGuiApplication::primaryScreen()) {
        QRect screen = s->availableGeometry();
        at.setX(std::clamp(at.x(), screen.left(), std::max(screen.left(), screen.right() - px.width())));
        at.setY(std::clamp(at.y(), screen.top(), std::max(screen.top(), screen.bottom() - px.height())));
    }
    return at;
}

// The window manager keeps a dialog with its owner (above it, on its
// desktop, minimized with it): transient for what stands for the owner on
// the screen, its window or, while it is iconic, its desktop icon.
void KeepWithOwner(QWidget *dialog, HWND owner) {
    Window *o = FindWindow(owner);
    if (!o) return;
    QWidget *stand = o->widget;
    if (o->iconic && o->icon) stand = o->icon;
    // An owner not on the screen at all leaves the toolkit's default: the
    // program's group.
    if (!stand || !stand->isWindow() || !stand->isVisible()) return;
    stand->winId();
    dialog->winId();
    if (dialog->windowHandle() && stand->windowHandle())
        dialog->windowHandle()->setTransientParent(stand->windowHandle());
}

}  // namespace

HWND TopLevelOf(HWND w) {
    for (Window *win = FindWindow(w); win && IsChild(*win); win = FindWindow(win->owner)) w = win->owner;
    return w;
}

HWND CreateDialogWindow(HINSTANCE instance, const Template &t, HWND owner) {
    RegisterDialogClass();
    QFont font = TemplateFont(t);
    QSize base = BaseUnits(font);
    QRect client = ToPixels(base, t.units.x(), t.units.y(), t.units.width(), t.units.height());
    QPoint at = Placement(owner, client);
    DWORD style = (t.style & ~(WS_VISIBLE | WS_CHILD)) | WS_POPUP;
    HWND dialog = CreateWindow(kDialogClass, t.caption.c_str(), style, at.x(), at.y(), client.width(),
                               client.height(), owner, nullptr, instance, nullptr);
    if (!dialog) return nullptr;
    QWidget *widget = win16::qt::WidgetOf(dialog);
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if (t.style & WS_CAPTION) flags |= Qt::WindowTitleHint;
    if (t.style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    widget->setWindowFlags(flags);
    widget->setFont(font);
    // Fixed size, as dialogs are: the window manager offers no resizing and
    // no maximizing.
    widget->setFixedSize(client.size());
    KeepWithOwner(widget, owner);
    widget->setFocusPolicy(Qt::NoFocus);
    WatchKeys(widget, dialog);
    for (const DLGITEM &item : t.items) {
        QRect px = ToPixels(base, item.x, item.y, item.cx, item.cy);
        if (!CreateControl(dialog, item, px, instance))
            std::fprintf(stderr, "dialog \"%s\": control %d could not be made\n", t.caption.c_str(), item.id);
    }
    return dialog;
}

}  // namespace win16::user::dialog
