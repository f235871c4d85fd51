// Sizes of the screen and of window parts.
#include <QApplication>
#include <QScreen>
#include <QStyle>

#include "win16/gdi.h"
#include "win16/user.h"

BOOL AdjustWindowRect(RECT *rect, DWORD, BOOL) {
    // MoveWindow and CreateWindow give a window's client area the size of the
    // rectangle they get (a top-level window's frame and caption are the
    // window manager's, drawn around it, and there are no menu bars; its
    // position is the frame's), so the window rectangle that gives a client
    // rectangle is that rectangle itself, whatever the style.
    return rect ? TRUE : FALSE;
}

int GetSystemMetrics(int index) {
    QScreen *screen = QGuiApplication::primaryScreen();
    QStyle *style = qobject_cast<QApplication *>(QCoreApplication::instance()) ? QApplication::style() : nullptr;
    switch (index) {
    case SM_CXSCREEN: return screen ? screen->geometry().width() : 0;
    case SM_CYSCREEN: return screen ? screen->geometry().height() : 0;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return style ? style->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
    default: return 0;
    }
}
