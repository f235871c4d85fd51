// What the modules of USER share among themselves; nothing here is offered
// to application code.
#pragma once

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "win16/layer.h"
#include "win16/user.h"

class QSystemTrayIcon;
class QMenu;
class QMimeData;

namespace win16::user {

// A registered window class.
struct WindowClass {
    std::string name;     // as registered (lookups ignore case)
    WNDPROCPTR proc;        // window procedure
    UINT style;           // CS_* styles
    HINSTANCE instance;   // registering instance
    HICON icon;           // drawn while a window of the class is iconic
    HCURSOR cursor;       // cursor over its windows
};

// One window of this process.
struct Window {
    HWND handle;                   // its handle (>= kOwnWindowBase)
    const WindowClass *cls;        // its class (classes live as long as the process)
    std::string caption;           // window text
    DWORD style;                   // WS_* styles
    HWND owner;                    // owner (parent for WS_CHILD), or null
    HINSTANCE instance;            // the instance given to CreateWindow
    QRect geometry;                // normal position: screen (child: parent client) coordinates
    bool visible = false;          // shown (as a window or as an icon)
    bool iconic = false;           // shown as the desktop icon
    bool zoomed = false;           // maximized
    bool invalid = false;          // WM_PAINT is due
    QRect invalidRect;             // what needs painting, client coordinates
    QRect paintRect;               // what the WM_PAINT being handled is for
    bool acceptFiles = false;      // DragAcceptFiles(TRUE) was called
    bool flashed = false;          // FlashWindow's highlight is on
    bool destroying = false;       // DestroyWindow is under way
    HMENU systemMenu = nullptr;    // its system menu once asked for
    QPointer<QWidget> widget;      // the normal representation
    QPointer<QWidget> icon;        // the desktop icon, made when first iconic
    QSystemTrayIcon *tray = nullptr;  // the tray icon, where a tray exists
    QImage surface;                // what the window drew
};

// window.cpp
Window *FindWindow(HWND w);
bool IsChild(const Window &w);
// Own windows that are not children (owned ones too), in creation order.
std::vector<HWND> TopLevelWindows();
// Own top-level windows without an owner.
std::vector<HWND> UnownedWindows();
LRESULT CallWindowProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam);
// Sends to every top-level window of the process that still exists.
void SendToTopLevel(UINT msg, WPARAM wParam, LPARAM lParam);
// True when some window needs WM_PAINT; takes one matching hwnd filter.
bool TakePaint(HWND filter, HWND *out);
// Called whenever the first own top-level window exists.
void OnFirstTopLevelWindow();

// queue.cpp
void ArmPump();
void ForgetWindowMessages(HWND w);

// timer.cpp
bool TakeTimer(HWND filter, bool remove, MSG *out);
bool AnyTimerReady();
void KillWindowTimers(HWND w);

// menu.cpp
void DestroyMenuTree(HMENU menu);
struct MenuItemInfo {
    UINT flags;    // MF_* state bits of the item
    bool found;    // an item with the id exists
};
MenuItemInfo FindMenuItem(HMENU menu, UINT id);
// Fills a Qt menu from a menu handle; chosen(id) runs for each item picked.
void FillQMenu(HMENU menu, QMenu *qmenu, const std::function<void(UINT)> &chosen);

// icon.cpp
void ShowIcon(HWND w);
void HideIcon(HWND w);
void IconChanged(HWND w);   // caption, flash or drop acceptance changed
void ForgetIcon(HWND w);    // the window is being destroyed
// A click on the window's status item (at the given screen point).
void ClickStatusItem(HWND w, const QPoint &at);
// Input to the window is blocked: a modal dialog is up, or the window is
// disabled.
bool InputBlocked(HWND w);
// The tray opened the status item's exported menu: the click on the icon.
void StatusMenuOpened(HWND w);
// An item of the exported menu was chosen.
void StatusMenuChosen(HWND w, UINT id);
// The tray's token for bringing a window forward on the user's behalf.
void SetActivationToken(const QString &token);
// Qt runs as a Wayland client: no program places windows of its own there.
bool WaylandSession();

// statusitem.cpp: the iconic window as the tray's status item, for Wayland
// sessions. Shows or updates the item; false until a tray's watcher has
// taken it.
bool ShowStatusItem(HWND w, const QImage &image, const QString &caption, bool attention);
void HideStatusItem(HWND w);

// statushost.cpp: the tray's host and watcher on the session bus, never
// waited for. A host is a tray that shows status items.
bool StatusHostPresent();
// Starts watching; changed() runs when a host comes or goes or the watcher
// answers a registration.
void WatchStatusHosts(const std::function<void()> &changed);
// Asks the watcher to take an item's bus name (retried until it answers).
void RegisterWithWatcher(const QString &service);
void ForgetWatcherRegistration(const QString &service);
bool RegisteredWithWatcher(const QString &service);

// icon.cpp
void OpenSystemMenu(HWND w, const QPoint &at);
void CloseSystemMenu(HWND w);  // a menu open on the icon goes away
void AskToOpen(HWND w);     // WM_QUERYOPEN, then restore when allowed
void BeginIconMove(HWND w); // the icon follows the mouse until a click
void OpenTaskList(HWND w);  // Switch To...: the desktop's windows to pick from

// resource.cpp
QImage IconImageOf(HICON icon);
QImage DefaultIconImage();

// drop.cpp
HDROP NewDrop(std::vector<std::string> files, POINT at);
// Files a drag offers that the window may take: local files only.
std::vector<std::string> LocalFiles(const QMimeData *data);

// app.cpp: nobody may be there to answer a message box any more.
void MarkClosingForSystem();

// display.cpp: follows the display the program's windows are on, so that
// its loss closes them orderly; DisplayLost is true from then on.
void WatchOwnDisplay();
bool DisplayLost();

// foreign.cpp
void StartForeignWatch();
void StartChildWatch();
// taskwindow.cpp: the started program a local window of this class (app_id)
// belongs to when the desktop names no process for it, among those that
// have had no window yet; null: the user's window.
HINSTANCE TaskOfWindowClass(const std::string &appId, const std::set<HINSTANCE> &withWindow);
// A call to the desktop may have pulled window events in: look at them soon.
void DesktopAsked();

// wininiwatch.cpp
void StartWinIniWatch();

}  // namespace win16::user
