// The desktop icon: an iconic window is drawn as its class icon with the
// caption below, at the bottom left of the screen. It can be dragged; a click
// opens the system menu, a double click asks WM_QUERYOPEN. Where a system
// tray exists a tray icon offers the same. Files can be dropped on it.
#include <QApplication>
#include <QBitmap>
#include <QDragEnterEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "internal.h"
#include "win16/desktop.h"
#include "win16/dialog.h"
#include "win16/testing.h"
#include "qt.h"

namespace win16::user {
namespace {

constexpr int kIconWidth = 72;    // the icon's cell on the desktop
constexpr int kIconHeight = 72;
constexpr int kImageSize = 32;    // the class icon's image
constexpr int kImageTop = 4;
constexpr int kCaptionTop = kImageTop + kImageSize + 3;
constexpr int kMargin = 8;        // from the screen's edges and between icons

std::map<HWND, QPointer<QMenu>> openMenus;
bool statusItemsEverywhere = false;  // tests: status items whatever Qt's platform
QString activationToken;             // the tray's, for the next window brought forward

// While input is blocked, a click brings the modal dialog forward (as the
// desktop does for a click on a window that a modal dialog disables) and
// does nothing else; true then.
bool RaiseModal(HWND w) {
    if (!InputBlocked(w)) return false;
    if (QWidget *modal = QApplication::activeModalWidget()) {
        if (!activationToken.isEmpty()) qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
        activationToken.clear();
        modal->show();
        modal->raise();
        modal->activateWindow();
        // What the toolkit did not take must not reach the programs we start.
        qunsetenv("XDG_ACTIVATION_TOKEN");
    }
    return true;
}

QImage ImageOf(const Window &win) {
    QImage img = win.cls->icon ? IconImageOf(win.cls->icon) : QImage();
    if (img.isNull()) img = DefaultIconImage();
    return img.scaled(kImageSize, kImageSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QFont CaptionFont() {
    QFont f = QApplication::font();
    f.setPointSizeF(std::max(7.0, f.pointSizeF() - 1));
    return f;
}

// Where the caption's box lies within the icon's cell.
QRect CaptionBox(const QString &caption) {
    QFontMetrics fm(CaptionFont());
    QRect room(1, kCaptionTop, kIconWidth - 2, kIconHeight - kCaptionTop - 1);
    QRect text = fm.boundingRect(room.adjusted(2, 1, -2, -1), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                                 caption);
    text = text.intersected(room.adjusted(2, 1, -2, -1));
    return text.adjusted(-2, -1, 2, 1).intersected(room);
}

// Places a new icon beside those already on the desktop, bottom left.
QPoint FreeSpot(HWND self) {
    QRect screen(0, 0, 800, 600);
    if (QScreen *s = QGuiApplication::primaryScreen()) screen = s->availableGeometry();
    int y = screen.bottom() + 1 - kMargin - kIconHeight;
    for (int x = screen.left() + kMargin;; x += kIconWidth + kMargin) {
        QRect cell(x, y, kIconWidth, kIconHeight);
        bool taken = false;
        for (HWND w : TopLevelWindows()) {
            Window *other = FindWindow(w);
            if (w != self && other && other->icon && other->icon->isVisible() &&
                other->icon->geometry().intersects(cell))
                taken = true;
        }
        if (!taken || x + 2 * kIconWidth > screen.right()) return cell.topLeft();
    }
}

// A panel that starts after the program shrinks the work area
// (_NET_WORKAREA) under an icon already placed: the icon moves back inside,
// so its caption is never hidden behind the panel.
void KeepInWorkArea(QWidget *icon) {
    QScreen *s = QGuiApplication::screenAt(icon->geometry().center());
    if (!s) s = QGuiApplication::primaryScreen();
    if (!s) return;
    const QRect area = s->availableGeometry();
    const QRect at = icon->geometry();
    const int x = std::clamp(at.left(), area.left(), std::max(area.left(), area.right() + 1 - at.width()));
    const int y = std::clamp(at.top(), area.top(), std::max(area.top(), area.bottom() + 1 - at.height()));
    if (QPoint(x, y) != at.topLeft()) icon->move(x, y);
}

// A disabled window takes no input: its icon opens no menu and asks for
// nothing while, say, a print job keeps it disabled; a modal dialog comes
// forward instead.
void Click(HWND w, const QPoint &menuAt) {
    Window *win = FindWindow(w);
    if (!win || RaiseModal(w)) return;
    QPoint at = win->icon ? win->icon->pos() : QPoint();
    SendMessage(w, WM_NCLBUTTONDOWN, HTCAPTION, MAKELONG(WORD(at.x()), WORD(at.y())));
    win = FindWindow(w);
    if (win && win->iconic && win->visible) OpenSystemMenu(w, menuAt);
}

class IconWidget : public QWidget {
public:
    explicit IconWidget(HWND w)
        : QWidget(nullptr, WaylandSession() ? Qt::Window
                                            : Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
          hwnd_(w) {
        setObjectName(QStringLiteral("win16-icon"));
        setAttribute(Qt::WA_ShowWithoutActivating);
        setFixedSize(kIconWidth, kIconHeight);
        clickTimer_.setSingleShot(true);
        clickTimer_.setInterval(QApplication::doubleClickInterval());
        QObject::connect(&clickTimer_, &QTimer::timeout, this, [this] { Click(hwnd_, MenuSpot()); });
        for (QScreen *s : QGuiApplication::screens())
            QObject::connect(s, &QScreen::availableGeometryChanged, this, [this] { KeepInWorkArea(this); });
    }

    void Refresh() {
        Window *win = FindWindow(hwnd_);
        if (!win) return;
        QString caption = QString::fromLocal8Bit(win->caption.c_str());
        setWindowTitle(caption);
        setAcceptDrops(win->acceptFiles);
        QImage img = ImageOf(*win);
        QRect imageRect = ImageRect(img);
        QRegion shape(CaptionBox(caption));
        if (img.hasAlphaChannel())
            shape += QRegion(QBitmap::fromImage(img.createAlphaMask())).translated(imageRect.topLeft());
        else
            shape += imageRect;
        // A compositor draws no shaped windows of clients on the desktop:
        // there the icon is a small ordinary window.
        if (!WaylandSession()) setMask(shape);
        update();
    }

    void StartMoving() {
        moving_ = true;
        setMouseTracking(true);
        grabOffset_ = QPoint(width() / 2, height() / 2);
        setCursor(Qt::SizeAllCursor);
        grabMouse();
    }

    QPoint MenuSpot() const { return mapToGlobal(QPoint(0, 0)); }

protected:
    void paintEvent(QPaintEvent *) override {
        Window *win = FindWindow(hwnd_);
        if (!win) return;
        QPainter p(this);
        QImage img = ImageOf(*win);
        p.drawImage(ImageRect(img), img);
        QString caption = QString::fromLocal8Bit(win->caption.c_str());
        QRect box = CaptionBox(caption);
        // Flashing inverts the caption, as a highlighted title looks.
        QColor back = win->flashed ? QColor(0, 0, 128) : QColor(Qt::white);
        QColor fore = win->flashed ? QColor(Qt::white) : QColor(Qt::black);
        p.fillRect(box, back);
        p.setPen(fore);
        p.setFont(CaptionFont());
        p.drawText(box.adjusted(2, 1, -2, -1), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, caption);
    }
    void mousePressEvent(QMouseEvent *e) override {
        if (moving_) {
            moving_ = false;
            releaseMouse();
            setMouseTracking(false);
            unsetCursor();
            return;
        }
        if (e->button() == Qt::RightButton) {
            Click(hwnd_, e->globalPosition().toPoint());
            return;
        }
        if (e->button() != Qt::LeftButton) return;
        pressed_ = true;
        dragging_ = false;
        pressAt_ = e->globalPosition().toPoint();
        grabOffset_ = pressAt_ - pos();
    }
    void mouseMoveEvent(QMouseEvent *e) override {
        QPoint at = e->globalPosition().toPoint();
        if (moving_) {
            move(at - grabOffset_);
            return;
        }
        if (!pressed_) return;
        if (!dragging_ && (at - pressAt_).manhattanLength() >= QApplication::startDragDistance())
            dragging_ = true;
        if (dragging_) move(at - grabOffset_);
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() != Qt::LeftButton || !pressed_) return;
        pressed_ = false;
        if (afterDoubleClick_) {
            afterDoubleClick_ = false;
            return;
        }
        // A click waits for the double-click time, so that a double click
        // does not open the menu first.
        if (!dragging_) clickTimer_.start();
    }
    void mouseDoubleClickEvent(QMouseEvent *e) override {
        if (e->button() != Qt::LeftButton) return;
        clickTimer_.stop();
        pressed_ = true;
        dragging_ = false;
        afterDoubleClick_ = true;
        QTimer::singleShot(0, this, [w = hwnd_] {
            if (!RaiseModal(w)) AskToOpen(w);
        });
    }
    void dragEnterEvent(QDragEnterEvent *e) override {
        Window *win = FindWindow(hwnd_);
        if (win && win->acceptFiles && !LocalFiles(e->mimeData()).empty()) e->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent *e) override {
        Window *win = FindWindow(hwnd_);
        if (win && win->acceptFiles && !LocalFiles(e->mimeData()).empty()) e->acceptProposedAction();
    }
    void dropEvent(QDropEvent *e) override {
        Window *win = FindWindow(hwnd_);
        std::vector<std::string> files = LocalFiles(e->mimeData());
        if (!win || !win->acceptFiles || files.empty()) return;
        e->acceptProposedAction();
        QPoint at = e->position().toPoint();
        HDROP drop = NewDrop(std::move(files), POINT{at.x(), at.y()});
        if (!PostMessage(hwnd_, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0)) DragFinish(drop);
    }

private:
    static QRect ImageRect(const QImage &img) {
        return QRect((kIconWidth - img.width()) / 2, kImageTop, img.width(), img.height());
    }

    HWND hwnd_;
    QTimer clickTimer_;
    QPoint pressAt_;           // where the button went down (screen)
    QPoint grabOffset_;        // the pointer's place within the icon while dragged
    bool pressed_ = false;     // the left button is down on the icon
    bool dragging_ = false;    // the press became a drag
    bool moving_ = false;      // Move from the system menu: the icon follows the mouse
    bool afterDoubleClick_ = false;  // the release ending a double click is no click
};

IconWidget *IconOf(HWND w) {
    Window *win = FindWindow(w);
    return win ? static_cast<IconWidget *>(win->icon.data()) : nullptr;
}

QImage TrayImage(const Window &win) {
    QImage img = ImageOf(win).convertToFormat(QImage::Format_ARGB32);
    if (win.flashed) img.invertPixels(QImage::InvertRgb);
    return img;
}

// Flashing asks a status item for attention until it stops.
std::map<HWND, bool> flashing;

// A Wayland session's tray hosts take status items, also from a program on
// its Xwayland (QT_QPA_PLATFORM=xcb): there Qt's own tray icon would be a
// second item beside ours, and the desktop icon a third face.
bool StatusItemSession() {
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    return WaylandSession() || (wayland && *wayland);
}

// On a Wayland session a tray host shows the window as a status item, and
// then the item is all there is of it. False: no host took it.
bool ShowStatusItemOf(HWND w) {
    Window *win = FindWindow(w);
    if (!win || !(StatusItemSession() || statusItemsEverywhere)) return false;
    WatchStatusHosts([] {
        for (HWND each : TopLevelWindows())
            if (Window *iconic = FindWindow(each); iconic && iconic->iconic && iconic->visible) ShowIcon(each);
    });
    if (!StatusHostPresent()) return false;
    return ShowStatusItem(w, TrayImage(*win), QString::fromLocal8Bit(win->caption.c_str()), flashing[w]);
}

void ShowTray(HWND w) {
    Window *win = FindWindow(w);
    if (!win || StatusItemSession() || !QSystemTrayIcon::isSystemTrayAvailable()) return;
    if (!win->tray) {
        win->tray = new QSystemTrayIcon;
        QObject::connect(win->tray, &QSystemTrayIcon::activated, [w](QSystemTrayIcon::ActivationReason r) {
            if (r == QSystemTrayIcon::DoubleClick && !RaiseModal(w))
                AskToOpen(w);
            else if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::Context)
                Click(w, QCursor::pos());
        });
    }
    win->tray->setIcon(QIcon(QPixmap::fromImage(TrayImage(*win))));
    win->tray->setToolTip(QString::fromLocal8Bit(win->caption.c_str()));
    win->tray->show();
}

QAction *FindAction(QMenu *menu, UINT id) {
    for (QAction *a : menu->actions()) {
        if (a->menu()) {
            if (QAction *inner = FindAction(a->menu(), id)) return inner;
        } else if (!a->isSeparator() && a->data().isValid() && a->data().toUInt() == id) {
            return a;
        }
    }
    return nullptr;
}

}  // namespace

void ShowIcon(HWND w) {
    Window *win = FindWindow(w);
    if (!win) return;
    if (ShowStatusItemOf(w)) {
        if (win->icon) win->icon->hide();
        return;
    }
    if (!win->icon) {
        auto *icon = new IconWidget(w);
        win->icon = icon;
        // Panels and window managers list the icon's window with its picture.
        icon->setWindowIcon(QIcon(QPixmap::fromImage(ImageOf(*win))));
        icon->Refresh();
        // A compositor places windows itself.
        if (!WaylandSession()) icon->move(FreeSpot(w));
    }
    static_cast<IconWidget *>(win->icon.data())->Refresh();
    KeepInWorkArea(win->icon);
    win->icon->show();
    ShowTray(w);
}

void HideIcon(HWND w) {
    Window *win = FindWindow(w);
    if (!win) return;
    if (auto menu = openMenus[w]) menu->close();
    openMenus.erase(w);
    if (win->icon) win->icon->hide();
    if (win->tray) win->tray->hide();
    HideStatusItem(w);
}

void IconChanged(HWND w) {
    Window *win = FindWindow(w);
    if (!win) return;
    if (IconWidget *icon = IconOf(w)) icon->Refresh();
    if (win->tray && win->tray->isVisible()) ShowTray(w);
    if (win->iconic && win->visible) ShowStatusItemOf(w);
}

void ForgetIcon(HWND w) {
    Window *win = FindWindow(w);
    HideIcon(w);
    if (!win) return;
    if (win->icon) win->icon->deleteLater();
    delete win->tray;
    win->tray = nullptr;
    flashing.erase(w);
}

void ClickStatusItem(HWND w, const QPoint &at) { Click(w, at); }

bool InputBlocked(HWND w) { return QApplication::activeModalWidget() || !IsWindowEnabled(w); }

void StatusMenuOpened(HWND w) {
    if (!FindWindow(w) || RaiseModal(w)) return;
    SendMessage(w, WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

void StatusMenuChosen(HWND w, UINT id) {
    if (!FindWindow(w) || RaiseModal(w)) return;
    // Posted, as a menu choice is, so the command runs from the program's loop.
    PostMessage(w, WM_SYSCOMMAND, id, 0);
}

void SetActivationToken(const QString &token) { activationToken = token; }

bool WaylandSession() { return QGuiApplication::platformName() == QStringLiteral("wayland"); }

void OpenSystemMenu(HWND w, const QPoint &at) {
    HMENU sys = GetSystemMenu(w, FALSE);
    if (!sys) return;
    if (auto old = openMenus[w]) old->close();
    SendMessage(w, WM_INITMENU, reinterpret_cast<WPARAM>(sys), 0);
    if (!FindWindow(w)) return;
    auto *menu = new QMenu;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The choice is posted, as a menu does, so the command runs from the
    // program's loop and not inside the menu.
    FillQMenu(sys, menu, [w](UINT id) { PostMessage(w, WM_SYSCOMMAND, id, 0); });
    openMenus[w] = menu;
    QSize size = menu->sizeHint();
    menu->popup(QPoint(at.x(), at.y() - size.height()));
}

void AskToOpen(HWND w) {
    if (!FindWindow(w)) return;
    if (SendMessage(w, WM_QUERYOPEN, 0, 0) && FindWindow(w)) ShowWindow(w, SW_RESTORE);
}

void CloseSystemMenu(HWND w) {
    auto it = openMenus.find(w);
    if (it == openMenus.end()) return;
    if (it->second) it->second->close();
    openMenus.erase(it);
}

void BeginIconMove(HWND w) {
    if (IconWidget *icon = IconOf(w); icon && icon->isVisible()) icon->StartMoving();
}

void OpenTaskList(HWND w) {
    auto *menu = new QMenu;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setTitle(QStringLiteral("Task List"));
    int n = 0;
    for (HWND own : TopLevelWindows()) {
        Window *win = FindWindow(own);
        if (!win || !win->visible || win->caption.empty()) continue;
        QObject::connect(menu->addAction(QString::fromLocal8Bit(win->caption.c_str())), &QAction::triggered,
                         [own] {
                             if (IsIconic(own))
                                 AskToOpen(own);
                             else if (QWidget *widget = win16::qt::WidgetOf(own))
                                 widget->activateWindow();
                         });
        ++n;
    }
    for (uint32_t id : desktop::Windows()) {
        std::string title = desktop::WindowTitle(id);
        if (title.empty()) continue;
        QObject::connect(menu->addAction(QString::fromStdString(title)), &QAction::triggered,
                         [id] {
                             desktop::ApplyShowCode(id, SW_RESTORE);
                             DesktopAsked();
                         });
        ++n;
    }
    DesktopAsked();
    if (n == 0) menu->addAction(QStringLiteral("(no windows)"))->setEnabled(false);
    IconWidget *icon = IconOf(w);
    QPoint at = icon && icon->isVisible() ? icon->MenuSpot() : QCursor::pos();
    menu->popup(QPoint(at.x(), at.y() - menu->sizeHint().height()));
}

}  // namespace win16::user

using namespace win16::user;

BOOL FlashWindow(HWND w, BOOL invert) {
    Window *win = FindWindow(w);
    if (!win) return FALSE;
    BOOL before = win->flashed ? TRUE : FALSE;
    win->flashed = invert ? !win->flashed : false;
    if (flashing[w] != bool(invert)) {
        flashing[w] = bool(invert);
        IconChanged(w);
    }
    if (win->flashed != bool(before)) IconChanged(w);
    if (invert && !win->iconic && win->widget && win->widget->isVisible()) QApplication::alert(win->widget, 1000);
    return before;
}

namespace win16 {

bool IsFlashed(HWND w) {
    Window *win = FindWindow(w);
    return win && win->flashed;
}

namespace test {

void UseStatusItems(bool on) { statusItemsEverywhere = on; }

bool ClickIcon(HWND w) {
    IconWidget *icon = IconOf(w);
    if (!icon || !icon->isVisible()) return false;
    Click(w, icon->MenuSpot());
    return true;
}

bool DoubleClickIcon(HWND w) {
    IconWidget *icon = IconOf(w);
    if (!icon || !icon->isVisible()) return false;
    AskToOpen(w);
    return true;
}

bool SystemMenuShown(HWND w) {
    auto it = openMenus.find(w);
    return it != openMenus.end() && it->second && it->second->isVisible();
}

bool ChooseSystemMenuItem(HWND w, UINT id) {
    HMENU sys = GetSystemMenu(w, FALSE);
    if (!sys) return false;
    MenuItemInfo item = FindMenuItem(sys, id);
    if (!item.found || (item.flags & (MF_GRAYED | MF_DISABLED | MF_POPUP | MF_SEPARATOR))) return false;
    auto it = openMenus.find(w);
    if (it != openMenus.end() && it->second) {
        QPointer<QMenu> menu = it->second;
        QAction *a = FindAction(menu, id);
        if (!a || !a->isEnabled()) return false;
        a->trigger();
        if (menu) menu->close();
        return true;
    }
    return PostMessage(w, WM_SYSCOMMAND, id, 0) != FALSE;
}

}  // namespace test
}  // namespace win16
