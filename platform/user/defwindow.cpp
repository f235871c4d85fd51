// What a window of this process answers about itself (its state, its
// rectangles, its text) and what it does by default with the messages its
// procedure leaves alone.
#include <QApplication>
#include <QWidget>
#include <QWindow>

#include <algorithm>

#include "internal.h"
#include "qt.h"
#include "win16/desktop.h"

using namespace win16::user;

// A window of this process counts at once. A foreign window counts only while the desktop still
// lists its X id, and DesktopAsked is called after each such listing.
BOOL IsWindow(HWND w) {
    if (FindWindow(w)) return TRUE;
    if (!win16::IsForeignWindow(w)) return FALSE;
    auto all = win16::desktop::Windows();
    DesktopAsked();
    return std::find(all.begin(), all.end(), win16::XidFromWindow(w)) != all.end() ? TRUE : FALSE;
}

// Minimized counts only while the window is also visible, so a hidden window whose iconic flag is
// set answers FALSE.
BOOL IsIconic(HWND w) {
    Window *win = FindWindow(w);
    return win && win->visible && win->iconic ? TRUE : FALSE;
}

BOOL IsZoomed(HWND w) {
    Window *win = FindWindow(w);
    return win && win->visible && win->zoomed ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND w) {
    Window *win = FindWindow(w);
    return win && win->visible ? TRUE : FALSE;
}

// Answers the window's owner field; null for a handle that does not belong to this process.
HWND GetParent(HWND w) {
    Window *win = FindWindow(w);
    return win ? win->owner : nullptr;
}

// The toolkit's active top-level widget, mapped back to its handle; null when no window of this
// process is active.
HWND GetActiveWindow() {
    QWidget *active = QApplication::activeWindow();
    return active ? win16::qt::WindowOfWidget(active) : nullptr;
}

// Client coordinates start at 0,0, so only the size of the stored geometry matters; right and
// bottom are the width and height.
BOOL GetClientRect(HWND w, RECT *rect) {
    Window *win = FindWindow(w);
    if (!win || !rect) return FALSE;
    *rect = RECT{0, 0, win->geometry.width(), win->geometry.height()};
    return TRUE;
}

BOOL GetWindowRect(HWND w, RECT *rect) {
    Window *win = FindWindow(w);
    if (!win || !rect) return FALSE;
    QRect r = win->geometry;
    // An iconic window reports its icon's frame, a top-level widget its frame including
    // decorations, and a child its client origin mapped to the screen with the stored size. A
    // window with no widget keeps its stored geometry. Right is left plus width, so a 100-wide
    // frame at x 10 spans 10 to 110.
    if (win->iconic && win->icon)
        r = win->icon->frameGeometry();
    else if (win->widget && win->widget->isWindow())
        r = win->widget->frameGeometry();  // hidden (as during WM_DESTROY): the last frame known
    else if (win->widget && !win->widget->isWindow())
        r = QRect(win->widget->mapToGlobal(QPoint(0, 0)), win->geometry.size());
    *rect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    return TRUE;
}

BOOL SetWindowText(HWND w, LPCSTR text) {
    if (!FindWindow(w)) return FALSE;
    // The text goes through the window procedure as WM_SETTEXT, so the procedure sees it; a null
    // text becomes the empty string.
    SendMessage(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""));
    return TRUE;
}

LRESULT SendMessage(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Goes straight to CallWindowProc and answers what that returns.
    return CallWindowProc(w, msg, wParam, lParam);
}

LRESULT DefWindowProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window *win = FindWindow(w);
    if (!win) return 0;
    switch (msg) {
    case WM_CLOSE:
        DestroyWindow(w);
        return 0;
    case WM_QUERYOPEN:
    case WM_QUERYENDSESSION:
        return 1;
    case WM_SETTEXT: {
        // Keeps the caption for WM_GETTEXT, mirrors it into the widget's title and calls
        // IconChanged.
        win->caption = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
        if (win->widget) win->widget->setWindowTitle(QString::fromLocal8Bit(win->caption.c_str()));
        IconChanged(w);
        return TRUE;
    }
    case WM_GETTEXT: {
        if (wParam == 0 || !lParam) return 0;
        auto *out = reinterpret_cast<LPSTR>(lParam);
        // wParam is the buffer size including the terminator: the caption "Notepad" read into a
        // 5-byte buffer copies "Note" and answers 4.
        size_t n = std::min(win->caption.size(), size_t(wParam - 1));
        std::copy_n(win->caption.data(), n, out);
        out[n] = 0;
        return LRESULT(n);
    }
    case WM_ERASEBKGND: {
        if (QImage *s = win16::qt::SurfaceOf(w)) s->fill(Qt::white);
        return 1;
    }
    case WM_SYSCOMMAND:
        // The low four bits of a system command are masked off before matching.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE:
            // A greyed Close does nothing, whether chosen, clicked in the
            // title bar or pressed as Alt+F4.
            if (win->systemMenu) {
                MenuItemInfo item = FindMenuItem(win->systemMenu, SC_CLOSE);
                if (item.found && (item.flags & (MF_GRAYED | MF_DISABLED))) return 0;
            }
            SendMessage(w, WM_CLOSE, 0, 0);
            return 0;
        case SC_RESTORE:
            // Restoring an icon goes through AskToOpen, and a maximized window is restored by
            // ShowWindow; a normal window is left as it is.
            if (win->iconic)
                AskToOpen(w);
            else if (win->zoomed)
                ShowWindow(w, SW_RESTORE);
            return 0;
        case SC_MAXIMIZE:
            // An iconic window is maximized only if its procedure answers WM_QUERYOPEN with a
            // nonzero value; the default answer is 1.
            if (win->iconic) {
                if (SendMessage(w, WM_QUERYOPEN, 0, 0)) ShowWindow(w, SW_SHOWMAXIMIZED);
            } else {
                ShowWindow(w, SW_SHOWMAXIMIZED);
            }
            return 0;
        case SC_MINIMIZE:
            ShowWindow(w, SW_MINIMIZE);
            return 0;
        case SC_MOVE:
            if (win->iconic) {
                BeginIconMove(w);
            } else if (win->widget && win->widget->windowHandle()) {
                win->widget->windowHandle()->startSystemMove();
            }
            return 0;
        case SC_SIZE:
            // Resizing starts from the bottom-right corner; icons are not resized.
            if (!win->iconic && win->widget && win->widget->windowHandle())
                win->widget->windowHandle()->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
            return 0;
        case SC_TASKLIST:
            OpenTaskList(w);
            return 0;
        default:
            return 0;
        }
    default:
        return 0;
    }
}
