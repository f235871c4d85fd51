// Window classes and windows of this process: creation and destruction,
// showing, moving and repainting, and the widgets that stand for them.
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <map>
#include <memory>

#include "internal.h"
#include "win16/ascii.h"
#include "qt.h"

namespace win16::user {
namespace {

// Owns every registered class, keyed by its folded name, so names that differ only in case count
// as one class in both RegisterClass and CreateWindow. Each Window's cls points at an entry here.
std::map<std::string, std::unique_ptr<WindowClass>> classes;  // by lower-case name
// Owns every window of this process. Handles only grow, so iterating this map visits windows in
// creation order. TakePaint and the window lists depend on that order.
std::map<UINT_PTR, std::unique_ptr<Window>> windows;            // by handle
// Each CreateWindow takes the next value, so a handle is never given out twice, even after its
// window is destroyed.
UINT_PTR nextHandle = kOwnWindowBase + 0x100;
// Counts the windows placed at CW_USEDEFAULT. DefaultGeometry steps each new one 24 pixels down
// and right, and starts again after 8.
int cascade = 0;

std::string Lower(const std::string &s) { return win16::Fold(s); }

UINT_PTR Key(HWND w) { return reinterpret_cast<UINT_PTR>(w); }

// The x coordinate goes in the low word and y in the high word. For example, (10, 20) gives
// 0x0014000A. Each coordinate is cut to 16 bits.
LPARAM PointParam(const QPoint &p) { return MAKELONG(WORD(p.x()), WORD(p.y())); }

// Qt's codes for A–Z and 0–9 are their ASCII codes, which are also their virtual-key codes, so
// they pass through unchanged. Any key not listed gives 0, and keyPressEvent deals with that.
UINT VirtualKey(int key) {
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return UINT(key);
    switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Delete: return VK_DELETE;
    default: return 0;
    }
}

// The widget of a window that is not iconic: shows what the window drew and
// turns what the user does into the window's messages.
class WindowWidget : public QWidget {
public:
    // The paint event covers every pixel it is asked for, so Qt need not erase first. Strong focus
    // lets a click or Tab give the widget the keyboard.
    WindowWidget(HWND w, QWidget *parent) : QWidget(parent), hwnd_(w) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    // White is laid down first so that any part the surface does not reach, or a window with no
    // surface yet, shows white.
    void paintEvent(QPaintEvent *e) override {
        QPainter p(this);
        Window *win = FindWindow(hwnd_);
        if (!win || win->surface.isNull()) {
            p.fillRect(e->rect(), Qt::white);
            return;
        }
        p.fillRect(e->rect(), Qt::white);
        p.drawImage(e->rect(), win->surface, e->rect());
    }
    // Stores the new size and resizes the surface, keeping the old pixels at its top-left and
    // filling the rest with white. WM_SIZE goes out only when the stored size actually differed,
    // with wParam 2 for a zoomed window and 0 otherwise.
    void resizeEvent(QResizeEvent *) override {
        Window *win = FindWindow(hwnd_);
        if (!win) return;
        bool changed = win->geometry.size() != size();
        win->geometry.setSize(size());
        if (!win->surface.isNull() && win->surface.size() != size()) {
            QImage grown(size(), QImage::Format_ARGB32_Premultiplied);
            grown.fill(Qt::white);
            QPainter(&grown).drawImage(0, 0, win->surface);
            win->surface = grown;
        }
        if (!changed) return;
        UINT type = win->zoomed ? 2 : 0;
        SendMessage(hwnd_, WM_SIZE, type, MAKELONG(WORD(width()), WORD(height())));
        // The window is looked up again because the WM_SIZE handler may have destroyed it. A class
        // with CS_HREDRAW or CS_VREDRAW then gets its whole client area invalidated.
        if (Window *again = FindWindow(hwnd_); again && again->cls->style & (CS_HREDRAW | CS_VREDRAW))
            InvalidateRect(hwnd_, nullptr, TRUE);
    }
    void moveEvent(QMoveEvent *) override {
        Window *win = FindWindow(hwnd_);
        if (!win) return;
        // A top-level widget's place is read through geometry(), and a child's through pos(),
        // which is relative to its parent. Nothing is sent when the stored place already matches.
        QPoint at = isWindow() ? geometry().topLeft() : pos();
        if (win->geometry.topLeft() == at) return;
        win->geometry.moveTopLeft(at);
        SendMessage(hwnd_, WM_MOVE, 0, PointParam(at));
    }
    void closeEvent(QCloseEvent *e) override {
        // The window manager's close button is the system menu's Close.
        e->ignore();
        if (FindWindow(hwnd_)) SendMessage(hwnd_, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
    void changeEvent(QEvent *e) override {
        QWidget::changeEvent(e);
        // The minimized state is cleared at once so the widget is not left minimized by the window
        // manager. ShowWindow is queued so it runs after Qt has finished this state change.
        // Capturing the handle rather than the Window means a window destroyed meanwhile is simply
        // not found.
        if (e->type() == QEvent::WindowStateChange && isWindow() && (windowState() & Qt::WindowMinimized)) {
            // Minimized through the window manager: becomes the desktop icon.
            setWindowState(windowState() & ~Qt::WindowMinimized);
            QMetaObject::invokeMethod(this, [w = hwnd_] { ShowWindow(w, SW_SHOWMINIMIZED); },
                                      Qt::QueuedConnection);
        }
    }
    void mousePressEvent(QMouseEvent *e) override {
        // Every button other than the right one is reported as the left one. The wParam values 1
        // and 2 are MK_LBUTTON and MK_RBUTTON. Posting puts the click in order behind other queued
        // input.
        UINT msg = e->button() == Qt::RightButton ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
        PostMessage(hwnd_, msg, e->button() == Qt::RightButton ? 2 : 1, PointParam(e->position().toPoint()));
    }
    // Only left-button releases are reported; a right-button release produces no message.
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton)
            PostMessage(hwnd_, WM_LBUTTONUP, 0, PointParam(e->position().toPoint()));
    }
    // Qt delivers the second click as a double-click event instead of a press. Without CS_DBLCLKS
    // it is therefore turned back into an ordinary press.
    void mouseDoubleClickEvent(QMouseEvent *e) override {
        Window *win = FindWindow(hwnd_);
        if (e->button() == Qt::LeftButton && win && (win->cls->style & CS_DBLCLKS))
            PostMessage(hwnd_, WM_LBUTTONDBLCLK, 1, PointParam(e->position().toPoint()));
        else
            mousePressEvent(e);
    }
    // The character is the text's first character when it is printable Latin-1. Otherwise it is
    // 13, 27 or 8 for Return, Escape or Backspace. A key with neither a virtual key nor a
    // character is left to QWidget.
    void keyPressEvent(QKeyEvent *e) override {
        UINT vk = VirtualKey(e->key());
        QString text = e->text();
        UINT_PTR ch = (!text.isEmpty() && text[0].unicode() < 256 && text[0].unicode() >= 32)
                          ? text[0].unicode()
                          : (vk == VK_RETURN ? 13 : vk == VK_ESCAPE ? 27 : vk == VK_BACK ? 8 : 0);
        if (vk == 0 && ch == 0) return QWidget::keyPressEvent(e);
        // A key with a character but no virtual key uses the upper-cased character as its code;
        // for example, '+' gives 0x2B.
        if (vk == 0) vk = UINT(static_cast<unsigned char>(win16::UpperChar(char(ch))));
        // Repeat count 1 sits in the low bits, and the character is carried from bit 32 upward.
        LPARAM l = LPARAM(1 | (ch << 32));
        PostMessage(hwnd_, WM_KEYDOWN, vk, l);
    }
    void keyReleaseEvent(QKeyEvent *e) override {
        // The lParam holds repeat count 1, with bit 30 (previously down) and bit 31 (being
        // released) set, as key-up messages have it.
        if (UINT vk = VirtualKey(e->key())) PostMessage(hwnd_, WM_KEYUP, vk, LPARAM(0xC0000001));
    }

private:
    HWND hwnd_;
};

// When no primary screen exists, an 800x600 area starting at the origin is assumed. The fourth
// default-placed window on a screen whose top-left is (0,0) lands at (112,112). A default width
// also replaces the given height: on 1920x1080 that gives 480x320.
QRect DefaultGeometry(int x, int y, int width, int height) {
    QRect screen(0, 0, 800, 600);
    if (QScreen *s = QGuiApplication::primaryScreen()) screen = s->availableGeometry();
    if (x == CW_USEDEFAULT) {
        x = screen.left() + 40 + 24 * (cascade % 8);
        y = screen.top() + 40 + 24 * (cascade % 8);
        ++cascade;
    }
    if (width == CW_USEDEFAULT) {
        width = std::min(480, screen.width() * 2 / 3);
        height = std::min(320, screen.height() * 2 / 3);
    }
    return QRect(x, y, std::max(width, 1), std::max(height, 1));
}

// A top-level window asked for a place that no screen shows (a position saved
// on a screen that has gone, or typed by hand) comes back onto the primary
// screen; one whose frame would start above its screen's top edge is moved
// down so that its title bar can be reached.
QRect OnSomeScreen(QRect r) {
    // The first screen whose available area overlaps the rectangle keeps it. Only when none does
    // is it moved to the primary screen's top-left and shrunk to fit. For example,
    // (5000,5000,400,300) with a single 1920x1080 screen at the origin becomes (0,0,400,300).
    const auto screens = QGuiApplication::screens();
    if (screens.isEmpty()) return r;
    QScreen *home = nullptr;
    for (QScreen *s : screens)
        if (s->availableGeometry().intersects(r)) {
            home = s;
            break;
        }
    if (!home) {
        home = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen() : screens.front();
        QRect avail = home->availableGeometry();
        r.moveTopLeft(avail.topLeft());
        r.setSize(r.size().boundedTo(avail.size()));
    }
    QRect avail = home->availableGeometry();
    // A rectangle at (100,-50) that overlaps the screen keeps its x but has its top moved down to
    // the available area's top.
    if (r.top() < avail.top()) r.moveTop(avail.top());
    return r;
}

// Places a top-level widget as the window rectangle means on this desktop:
// the position is the frame's (as GetWindowRect reports it, so a saved place
// comes back where it was whatever frame the window manager draws), the size
// is the client area's (the frame is the manager's, drawn around it).
void PlaceTopLevel(QWidget *widget, const QRect &r) {
    // For a top-level widget, Qt's resize sets the client size while move sets the frame's
    // position, which matches the rule above.
    widget->resize(r.size());
    widget->move(r.topLeft());
}

// The picture window managers and panels show for a top-level window: its
// class icon, else its owner's (a dialog shows its program's). The first
// unowned window with one gives it to the program's other windows too
// (message boxes, file choosers).
QIcon WindowIcon(const WindowClass &cls, const Window *owner) {
    // The application-wide icon is set only once, by the first unowned window whose class has an
    // icon.
    QImage image = cls.icon ? IconImageOf(cls.icon) : QImage();
    if (!image.isNull()) {
        QIcon icon(QPixmap::fromImage(image));
        if (!owner && qApp->windowIcon().isNull()) QApplication::setWindowIcon(icon);
        return icon;
    }
    // An owned window takes the icon of the top-level widget that holds its owner's widget.
    if (owner && owner->widget) return owner->widget->window()->windowIcon();
    return QApplication::windowIcon();
}

void ShowWidget(Window &win, int cmd) {
    if (!win.widget) return;
    QWidget *w = win.widget;
    // The no-activate attribute is set or cleared on every show, so an earlier SW_SHOWNA does not
    // carry over to later shows.
    w->setAttribute(Qt::WA_ShowWithoutActivating, cmd == SW_SHOWNOACTIVATE || cmd == SW_SHOWNA);
    // A top-level window that is not zoomed is shown normal, which also takes it out of a
    // maximized state. A child is just shown.
    if (win.zoomed)
        w->showMaximized();
    else if (w->isWindow())
        w->showNormal();
    else
        w->show();
}

}  // namespace

// Gives null for an unknown handle or one already erased. Callers look a window up again after
// anything that runs a window procedure.
Window *FindWindow(HWND w) {
    auto it = windows.find(Key(w));
    return it == windows.end() ? nullptr : it->second.get();
}

bool IsChild(const Window &w) { return (w.style & WS_CHILD) != 0; }

// Windows in the middle of being destroyed are left out, so broadcasts do not reach them.
std::vector<HWND> TopLevelWindows() {
    std::vector<HWND> out;
    for (auto &[key, w] : windows)
        if (!IsChild(*w) && !w->destroying) out.push_back(w->handle);
    return out;
}

// Top-level windows with no owner, in creation order. ExitWindows destroys these before the
// remaining top-level windows.
std::vector<HWND> UnownedWindows() {
    std::vector<HWND> out;
    for (auto &[key, w] : windows)
        if (!IsChild(*w) && !w->owner && !w->destroying) out.push_back(w->handle);
    return out;
}

// Uses the class procedure, or DefWindowProc when the class has none. An unknown handle gets 0 and
// nothing is called.
LRESULT CallWindowProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window *win = FindWindow(w);
    if (!win) return 0;
    WNDPROCPTR proc = win->cls->proc;
    return proc ? proc(w, msg, wParam, lParam) : DefWindowProc(w, msg, wParam, lParam);
}

// The list is taken before any call, and each window is checked again because an earlier handler
// may have destroyed it.
void SendToTopLevel(UINT msg, WPARAM wParam, LPARAM lParam) {
    for (HWND w : TopLevelWindows())
        if (FindWindow(w)) CallWindowProc(w, msg, wParam, lParam);
}

// Picks the oldest window that needs painting and can be seen. The invalid flag is left as it is.
bool TakePaint(HWND filter, HWND *out) {
    for (auto &[key, w] : windows) {
        if (!w->invalid || !w->visible || w->iconic || w->destroying) continue;
        if (filter && w->handle != filter) continue;
        *out = w->handle;
        return true;
    }
    return false;
}

}  // namespace win16::user

using namespace win16::user;

// Fails with 0 on an empty name or on a name already registered in any case. The returned atom is
// 0xC000 plus the class count, so the first class gets 0xC001.
ATOM RegisterClass(const WNDCLASS *wc) {
    if (!wc || !wc->lpszClassName || !*wc->lpszClassName) return 0;
    std::string key = Lower(wc->lpszClassName);
    if (classes.count(key)) return 0;
    auto cls = std::make_unique<WindowClass>();
    cls->name = wc->lpszClassName;
    cls->proc = wc->lpfnWndProc;
    cls->style = wc->style;
    cls->instance = wc->hInstance;
    cls->icon = wc->hIcon;
    cls->cursor = wc->hCursor;
    classes.emplace(key, std::move(cls));
    return ATOM(0xC000 + classes.size());
}

HWND CreateWindow(LPCSTR className, LPCSTR caption, DWORD style, int x, int y, int width,
                  int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    if (!className || !QApplication::instance()) return nullptr;
    auto cls = classes.find(Lower(className));
    if (cls == classes.end()) return nullptr;
    Window *parentWin = parent ? FindWindow(parent) : nullptr;
    // A child needs a parent window of this process. A top-level window may name a foreign window
    // as its parent, in which case its owner stays null.
    if ((style & WS_CHILD) && !parentWin) return nullptr;
    if (parent && !parentWin && !win16::IsForeignWindow(parent)) return nullptr;

    auto win = std::make_unique<Window>();
    HWND handle = reinterpret_cast<HWND>(nextHandle++);
    win->handle = handle;
    win->cls = cls->second.get();
    win->caption = caption ? caption : "";
    win->style = style;
    win->owner = parentWin ? parent : nullptr;
    win->instance = instance;
    win->geometry = DefaultGeometry(x, y, width, height);

    // Only children are placed inside their parent's widget. An owned top-level window gets no Qt
    // parent.
    QWidget *parentWidget = (style & WS_CHILD) ? parentWin->widget.data() : nullptr;
    auto *widget = new WindowWidget(handle, parentWidget);
    widget->setObjectName(QStringLiteral("win16-window"));
    widget->setWindowTitle(QString::fromLocal8Bit(win->caption.c_str()));
    bool topLevel = !(style & WS_CHILD);
    if (topLevel) {
        // The corrected place is stored before WM_CREATE, so CREATESTRUCT reports where the window
        // really is.
        win->geometry = OnSomeScreen(win->geometry);
        PlaceTopLevel(widget, win->geometry);
    } else {
        widget->setGeometry(win->geometry);
    }
    win->widget = widget;
    if (topLevel) widget->setWindowIcon(WindowIcon(*cls->second, parentWin));
    // The window is registered before WM_CREATE so that the handler can already use its handle
    // with every call here.
    windows.emplace(Key(handle), std::move(win));
    if (topLevel) OnFirstTopLevelWindow();

    // This reference stays valid because inserting into a std::map does not move its entries.
    const QRect &g = windows[Key(handle)]->geometry;
    CREATESTRUCT cs{};
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menu;
    cs.hwndParent = parent;
    cs.cy = g.height();
    cs.cx = g.width();
    cs.y = g.y();
    cs.x = g.x();
    cs.style = LONG(style);
    cs.lpszName = caption ? caption : "";
    cs.lpszClass = className;
    // A WM_CREATE result of -1 refuses creation: the window is destroyed, getting WM_DESTROY, and
    // null is returned.
    if (CallWindowProc(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    if (!FindWindow(handle)) return nullptr;
    // WS_MINIMIZE wins over WS_VISIBLE. A window with neither style stays hidden.
    if (style & WS_MINIMIZE)
        ShowWindow(handle, SW_SHOWMINNOACTIVE);
    else if (style & WS_VISIBLE)
        ShowWindow(handle, (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOW);
    return handle;
}

BOOL DestroyWindow(HWND w) {
    Window *win = FindWindow(w);
    // The flag makes a nested DestroyWindow from WM_DESTROY return FALSE, and it drops the window
    // from the window lists and from painting.
    if (!win || win->destroying) return FALSE;
    win->destroying = true;
    // Owned windows go first, while the owner can still be asked about.
    std::vector<HWND> owned, children;
    // Handles are collected first because the recursive calls erase entries from the map. Children
    // also record their parent as owner, so they are sorted out here and destroyed only after the
    // parent's WM_DESTROY.
    for (auto &[key, other] : windows) {
        if (other->owner != w) continue;
        (IsChild(*other) ? children : owned).push_back(other->handle);
    }
    for (HWND o : owned) DestroyWindow(o);
    // With the display gone there is nothing left to hide, and Qt is not to
    // be asked to draw on it.
    if ((win = FindWindow(w)) && !DisplayLost()) {
        if (win->widget) win->widget->hide();
        HideIcon(w);
    }
    CallWindowProc(w, WM_DESTROY, 0, 0);
    for (HWND c : children) DestroyWindow(c);
    // Drops the window's timers, queued messages and icon so that nothing later arrives for the
    // dead handle.
    KillWindowTimers(w);
    ForgetWindowMessages(w);
    ForgetIcon(w);
    if ((win = FindWindow(w))) {
        if (win->systemMenu) DestroyMenuTree(win->systemMenu);
        // deleteLater is used because destruction can start inside one of this widget's own event
        // handlers, such as closeEvent.
        if (win->widget) win->widget->deleteLater();
        windows.erase(Key(w));
    }
    return TRUE;
}

BOOL ShowWindow(HWND w, int cmd) {
    Window *win = FindWindow(w);
    if (!win) return FALSE;
    // ShowWindow answers with the visibility before the call. announce sends WM_SHOWWINDOW only
    // when the visibility changes, and reports whether the window survived that message.
    BOOL was = win->visible ? TRUE : FALSE;
    auto announce = [&](bool show) {
        if (win->visible != show) {
            CallWindowProc(w, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
            win = FindWindow(w);
        }
        return win != nullptr;
    };
    switch (cmd) {
    case SW_HIDE:
        if (!announce(false)) return was;
        win->visible = false;
        if (win->widget) win->widget->hide();
        HideIcon(w);
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        // A child cannot become an icon, so the minimize commands only show it.
        if (IsChild(*win)) {
            ShowWindow(w, SW_SHOW);
            return was;
        }
        if (!announce(true)) return was;
        win->visible = true;
        win->iconic = true;
        win->zoomed = false;
        if (win->widget) win->widget->hide();
        ShowIcon(w);
        break;
    case SW_SHOW:
    case SW_SHOWNA:
        if (!announce(true)) return was;
        win->visible = true;
        // SW_SHOW and SW_SHOWNA leave an iconic window as its icon.
        if (win->iconic)
            ShowIcon(w);
        else
            ShowWidget(*win, cmd);
        break;
    case SW_SHOWMAXIMIZED:
    case SW_SHOWNORMAL:
    case SW_SHOWNOACTIVATE:
    case SW_RESTORE:
        if (!announce(true)) return was;
        win->visible = true;
        win->iconic = false;
        // Only SW_SHOWMAXIMIZED zooms; the other restoring commands clear the zoom.
        win->zoomed = (cmd == SW_SHOWMAXIMIZED);
        HideIcon(w);
        ShowWidget(*win, cmd);
        break;
    default:
        return was;
    }
    // A window shown with no surface yet is invalidated whole, so its first WM_PAINT comes.
    if ((win = FindWindow(w)) && win->visible && !win->iconic && win->surface.isNull())
        InvalidateRect(w, nullptr, TRUE);
    return was;
}

// Paints at once by dispatching WM_PAINT directly, without using the queue, and only when
// something is invalid.
void UpdateWindow(HWND w) {
    Window *win = FindWindow(w);
    if (!win || !win->invalid || !win->visible || win->iconic) return;
    MSG m{};
    m.hwnd = w;
    m.message = WM_PAINT;
    DispatchMessage(&m);
}

void InvalidateRect(HWND w, const RECT *rect, BOOL erase) {
    // RECT's right and bottom edges are exclusive while QRect's corners are inclusive, so
    // {0,0,10,5} becomes a 10x5 area. Areas are clipped to the client and accumulate by union. A
    // null window marks every window.
    auto mark = [rect](Window &win) {
        QRect client(QPoint(0, 0), win.geometry.size());
        QRect area = rect ? QRect(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1))
                                .intersected(client)
                          : client;
        if (area.isEmpty()) return;
        win.invalid = true;
        win.invalidRect |= area;
    };
    if (!w) {
        for (auto &[key, win] : windows) mark(*win);
    } else if (Window *win = FindWindow(w)) {
        mark(*win);
    }
    ArmPump();
}

BOOL MoveWindow(HWND w, int x, int y, int width, int height, BOOL repaint) {
    Window *win = FindWindow(w);
    if (!win) return FALSE;
    // Negative sizes become 0. A top-level window stores the on-screen corrected rectangle.
    QRect wanted(x, y, std::max(width, 0), std::max(height, 0));
    if (win->widget && win->widget->isWindow()) {
        wanted = OnSomeScreen(wanted);
        PlaceTopLevel(win->widget, wanted);  // WM_MOVE and WM_SIZE come from the widget
    } else if (win->widget) {
        win->widget->setGeometry(wanted);
    }
    // The window is looked up again after the widget changes place, since WM_MOVE or WM_SIZE
    // handlers may already have run. TRUE is returned even if the window is gone.
    if ((win = FindWindow(w))) {
        win->geometry = wanted;
        if (repaint) InvalidateRect(w, nullptr, TRUE);
    }
    return TRUE;
}

namespace win16::qt {

QWidget *WidgetOf(HWND w) {
    Window *win = FindWindow(w);
    return win ? win->widget.data() : nullptr;
}

QWidget *IconWidgetOf(HWND w) {
    Window *win = FindWindow(w);
    return win ? win->icon.data() : nullptr;
}

// Climbs from the widget through its parents, so any Qt widget inside a window's widget, or its
// icon widget, maps to that window.
HWND WindowOfWidget(const QWidget *widget) {
    for (; widget; widget = widget->parentWidget()) {
        for (auto &[key, win] : windows)
            if (win->widget == widget || win->icon == widget) return win->handle;
    }
    return nullptr;
}

// The surface is kept at the client size, at least 1x1. On resize the old pixels stay at the
// top-left and the rest is white. The pointer lasts until the surface is next resized or the
// window is destroyed.
QImage *SurfaceOf(HWND w) {
    Window *win = FindWindow(w);
    if (!win) return nullptr;
    QSize size = win->geometry.size().expandedTo(QSize(1, 1));
    if (win->surface.size() != size) {
        QImage fresh(size, QImage::Format_ARGB32_Premultiplied);
        fresh.fill(Qt::white);
        if (!win->surface.isNull()) QPainter(&fresh).drawImage(0, 0, win->surface);
        win->surface = fresh;
    }
    return &win->surface;
}

// Without a recorded paint rectangle, the whole client area is returned.
QRect PaintRect(HWND w) {
    Window *win = FindWindow(w);
    if (!win) return QRect();
    return win->paintRect.isNull() ? QRect(QPoint(0, 0), win->geometry.size()) : win->paintRect;
}

// Only the given area is scheduled for repaint; paintEvent then copies that part of the surface.
void SurfaceChanged(HWND w, const QRect &area) {
    Window *win = FindWindow(w);
    if (win && win->widget) win->widget->update(area);
}

}  // namespace win16::qt
