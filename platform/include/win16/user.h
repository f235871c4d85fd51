// USER and SHELL: windows, the message queue, timers, menus, message boxes,
// the desktop icon, drag and drop, and other programs' windows.
#pragma once

#include <functional>
#include <string>

#include "win16/types.h"

// Class styles.
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008

// Window styles.
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_OVERLAPPEDWINDOW \
    (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define CW_USEDEFAULT ((int)0x8000)

struct WNDCLASS {
    UINT style;              // CS_* class styles
    WNDPROCPTR lpfnWndProc;  // window procedure of the class
    int cbClsExtra;          // extra class bytes (unused here)
    int cbWndExtra;          // extra window bytes (unused here)
    HINSTANCE hInstance;     // owning instance
    HICON hIcon;             // icon shown while the window is iconic
    HCURSOR hCursor;         // cursor over the window
    HBRUSH hbrBackground;    // background brush
    LPCSTR lpszMenuName;     // class menu (unused here)
    LPCSTR lpszClassName;    // the class name, compared without regard to case
};

// What WM_CREATE's lParam points to.
struct CREATESTRUCT {
    LPVOID lpCreateParams;  // the last argument of CreateWindow
    HINSTANCE hInstance;    // the instance given to CreateWindow
    HMENU hMenu;            // the menu given to CreateWindow
    HWND hwndParent;        // parent or owner
    int cy;                 // height
    int cx;                 // width
    int y;                  // top
    int x;                  // left
    LONG style;             // WS_* window styles
    LPCSTR lpszName;        // the caption
    LPCSTR lpszClass;       // the class name
};
typedef CREATESTRUCT *LPCREATESTRUCT;

// Hit-test code of WM_NCLBUTTONDOWN (the icon is all caption).
#define HTCAPTION 2

// Virtual keys of WM_KEYDOWN (letters and digits are their ASCII codes).
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_DELETE 0x2E

ATOM RegisterClass(const WNDCLASS *wc);
HWND CreateWindow(LPCSTR className, LPCSTR caption, DWORD style, int x, int y, int width,
                  int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
BOOL DestroyWindow(HWND w);
BOOL ShowWindow(HWND w, int show);
void UpdateWindow(HWND w);
BOOL IsIconic(HWND w);
BOOL IsZoomed(HWND w);
BOOL IsWindowVisible(HWND w);
HWND GetParent(HWND w);
HWND GetActiveWindow();
void InvalidateRect(HWND w, const RECT *rect, BOOL erase);
BOOL GetClientRect(HWND w, RECT *rect);
BOOL GetWindowRect(HWND w, RECT *rect);
BOOL MoveWindow(HWND w, int x, int y, int width, int height, BOOL repaint);
// Own and other programs' windows: at most size - 1 characters and a zero.
int GetWindowText(HWND w, LPSTR buffer, int size);
int GetWindowTextLength(HWND w);  // characters, without the zero
#define GWW_HINSTANCE (-6)
UINT_PTR GetWindowWord(HWND w, int index);
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam);

// Messages.
LRESULT DefWindowProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND w, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostMessage(HWND w, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
BOOL GetMessage(MSG *msg, HWND w, UINT first, UINT last);
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
BOOL PeekMessage(MSG *msg, HWND w, UINT first, UINT last, UINT remove);
BOOL TranslateMessage(const MSG *msg);
LRESULT DispatchMessage(const MSG *msg);

// Timers (no callbacks: WM_TIMER only).
UINT SetTimer(HWND w, UINT id, UINT elapse, FARPROC proc);
BOOL KillTimer(HWND w, UINT id);

// Message boxes and sounds.
#define MB_OK 0x0000
#define MB_OKCANCEL 0x0001
#define MB_YESNO 0x0004
#define MB_ICONHAND 0x0010
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONQUESTION 0x0020
#define MB_ICONEXCLAMATION 0x0030
#define MB_ICONASTERISK 0x0040
#define MB_ICONINFORMATION MB_ICONASTERISK
#define IDOK 1
#define IDCANCEL 2
#define IDYES 6
#define IDNO 7
int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style);
void MessageBeep(UINT type);
BOOL FlashWindow(HWND w, BOOL invert);

// Cursors and icons.
#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDC_WAIT MAKEINTRESOURCE(32514)
#define IDI_APPLICATION MAKEINTRESOURCE(32512)
HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name);
HCURSOR SetCursor(HCURSOR cursor);
HICON LoadIcon(HINSTANCE instance, LPCSTR name);

// Menus.
#define MF_BYCOMMAND 0x0000
#define MF_STRING 0x0000
#define MF_ENABLED 0x0000
#define MF_UNCHECKED 0x0000
#define MF_GRAYED 0x0001
#define MF_DISABLED 0x0002
#define MF_CHECKED 0x0008
#define MF_POPUP 0x0010
#define MF_SEPARATOR 0x0800
#define MF_BYPOSITION 0x0400
#define SC_SIZE 0xF000
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_CLOSE 0xF060
#define SC_RESTORE 0xF120
#define SC_TASKLIST 0xF130
HMENU GetSystemMenu(HWND w, BOOL revert);
HMENU CreatePopupMenu();
BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCSTR text);
BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR newId, LPCSTR text);
BOOL EnableMenuItem(HMENU menu, UINT id, UINT enable);  // answers the previous state, -1 if none
DWORD CheckMenuItem(HMENU menu, UINT id, UINT check);  // answers the previous state, -1 if none
UINT GetMenuState(HMENU menu, UINT id, UINT flags);     // MF_* bits, -1 if no such item

// Scroll bars of a window (WS_VSCROLL, WS_HSCROLL): shown beside the client
// area's right and bottom edges while their range is not empty. What the user
// does on a bar reaches the window as WM_VSCROLL / WM_HSCROLL with an SB_*
// code in wParam; for the thumb codes the position is in the low 32 bits of
// lParam (LOWORD gives it for ranges below 65536).
#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2  // scroll bar controls are not offered: the calls answer failure
#define SB_LINEUP 0
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8
// An empty range (min == max) hides the bar; the position is kept inside the range.
BOOL SetScrollRange(HWND w, int bar, int min, int max, BOOL redraw);
int SetScrollPos(HWND w, int bar, int pos, BOOL redraw);  // answers the previous position
// Moves the client area's content; here the whole client area is simply
// marked for repainting (scroll and clip rectangles included), so the next
// WM_PAINT draws everything at its new place.
void ScrollWindow(HWND w, int dx, int dy, const RECT *scroll, const RECT *clip);

// System settings and the session.
#define SPI_SETDESKWALLPAPER 20
#define SPIF_UPDATEINIFILE 0x0001
#define SPIF_SENDWININICHANGE 0x0002
// SPI_SETDESKWALLPAPER: pvParam names an image file (a bare name is searched
// for as OpenFile does); FALSE when it is missing, not an image, or no X
// display can show it.
BOOL SystemParametersInfo(UINT action, UINT uiParam, LPVOID pvParam, UINT winIni);
#define EW_RESTARTWINDOWS 0x42
// EW_RESTARTWINDOWS: ends the process's windows and runs WIN.INI's
// [windows] restart= command; FALSE when a window refuses or none is set.
BOOL ExitWindows(DWORD code, UINT reserved);

// Drag and drop.
void DragAcceptFiles(HWND w, BOOL accept);
UINT DragQueryFile(HDROP drop, UINT index, LPSTR buffer, UINT size);  // index 0xFFFFFFFF: count
void DragFinish(HDROP drop);

// The layer's own hooks, for the program's start.
namespace win16 {

// Registers an icon resource by name (PNG or XPM data) for LoadIcon.
void RegisterIconResource(LPCSTR name, const unsigned char *data, size_t size);

// Called with each instance WinExec started whose process has ended.
void SetProcessEndHook(std::function<void(HINSTANCE)> hook);
// Reaps the started processes that have ended by now and calls the hook for
// each of them at once, after the window notices already waiting, instead of
// a moment later from the message loop.
void ReportEndedProcesses();

// Calls onReadable from the message loop (modal loops included) whenever fd
// can be read without blocking, its end included, until the watch is ended;
// the call reads. A second watch of the same descriptor replaces the first.
void WatchDescriptor(int fd, std::function<void()> onReadable);
void UnwatchDescriptor(int fd);  // before closing fd; may be called from onReadable

// True once a termination signal or the end of the desktop session has
// asked the program to close: nobody may be there to answer a message box.
bool ClosingForSystem();

// The display (X server or Wayland compositor) the program's windows were
// on, as the environment names it, once it has gone away and the windows
// are closing for it (they then end as on a termination signal, and the
// program ends with exit status 1); empty otherwise.
std::string LostDisplay();

// What main() does: brings the layer up, takes the instance lock and calls
// the program's WinMain. A program with its own main() calls it once its own
// work is done.
int RunWinMain(int argc, char **argv, int (*winMain)(HINSTANCE, HINSTANCE, LPSTR, int));

}  // namespace win16

// The program's entry, called by the layer's main().
int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);
