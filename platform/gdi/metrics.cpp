// Sizes of window parts.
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
