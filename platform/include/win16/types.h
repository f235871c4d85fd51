// Basic types, handles, messages and constants of the Windows 3.x interface
// as this layer offers them. Widths follow this machine (pointer-sized
// WPARAM/LPARAM), while names and values stay those the kit was written for.
#pragma once

#include <cstddef>
#include <cstdint>

#define WINAPI
#define CALLBACK
#define FAR
#define NEAR
#define PASCAL
#define _export

typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef unsigned int UINT;
typedef int32_t LONG;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef char *LPSTR;
typedef const char *LPCSTR;
typedef void *LPVOID;
typedef int HFILE;
typedef unsigned int ATOM;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#define HFILE_ERROR (-1)

// Handles are opaque pointers so that the compiler keeps them apart.
#define WIN16_DECLARE_HANDLE(name) \
    struct name##__;               \
    typedef struct name##__ *name
WIN16_DECLARE_HANDLE(HWND);
WIN16_DECLARE_HANDLE(HINSTANCE);
WIN16_DECLARE_HANDLE(HMENU);
WIN16_DECLARE_HANDLE(HICON);
WIN16_DECLARE_HANDLE(HCURSOR);
WIN16_DECLARE_HANDLE(HDC);
WIN16_DECLARE_HANDLE(HBRUSH);
WIN16_DECLARE_HANDLE(HDROP);
typedef void *HGDIOBJ;
typedef HINSTANCE HMODULE;

typedef void (*FARPROC)();
// A window procedure. The type is not called WNDPROC: that name belongs to
// the scheduler's main window procedure, exported under it.
typedef LRESULT (*WNDPROCPTR)(HWND, UINT, WPARAM, LPARAM);
typedef BOOL (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef BOOL (*WNDENUMPROC)(HWND, LPARAM);

#define LOWORD(l) ((WORD)((UINT_PTR)(l) & 0xffff))
#define HIWORD(l) ((WORD)(((UINT_PTR)(l) >> 16) & 0xffff))
#define MAKELONG(lo, hi) ((LONG)(((WORD)(lo)) | (((DWORD)((WORD)(hi))) << 16)))
#define LOBYTE(w) ((BYTE)((w) & 0xff))
#define HIBYTE(w) ((BYTE)(((WORD)(w) >> 8) & 0xff))
#define MAKEINTRESOURCE(i) ((LPCSTR)(UINT_PTR)(WORD)(i))

struct POINT {
    LONG x;
    LONG y;
};
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
struct MSG {
    HWND hwnd;      // window the message is for (null: a thread message)
    UINT message;   // message number
    WPARAM wParam;  // first parameter
    LPARAM lParam;  // second parameter
    DWORD time;     // tick count when the message was queued
    POINT pt;       // cursor position then
};
typedef MSG *LPMSG;

// Window handles: another program's top-level X window is named by its
// X window id (below 2^32); the process's own windows get handles above that,
// so the two can never be confused.
namespace win16 {
constexpr UINT_PTR kOwnWindowBase = UINT_PTR(1) << 32;
inline bool IsForeignWindow(HWND w) {
    return w != nullptr && reinterpret_cast<UINT_PTR>(w) < kOwnWindowBase;
}
inline HWND WindowFromXid(uint32_t xid) { return reinterpret_cast<HWND>(UINT_PTR(xid)); }
inline uint32_t XidFromWindow(HWND w) { return uint32_t(reinterpret_cast<UINT_PTR>(w)); }
}  // namespace win16

// Messages.
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUERYENDSESSION 0x0011
#define WM_QUIT 0x0012
#define WM_QUERYOPEN 0x0013
#define WM_ERASEBKGND 0x0014
#define WM_ENDSESSION 0x0016
#define WM_SHOWWINDOW 0x0018
#define WM_WININICHANGE 0x001A
#define WM_ACTIVATEAPP 0x001C
#define WM_SETCURSOR 0x0020
#define WM_OTHERWINDOWCREATED 0x0042
#define WM_OTHERWINDOWDESTROYED 0x0043
#define WM_NCLBUTTONDOWN 0x00A1
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_INITMENU 0x0116
#define WM_INITMENUPOPUP 0x0117
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_DROPFILES 0x0233
#define WM_USER 0x0400

// Show codes.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
