// USER's window calls for console programs, which have no windows of their
// own: every window they can name belongs to another program on the display.
#include <algorithm>
#include <cstring>

#include "win16/x11.h"
#include "win16/user.h"

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
    if (!proc) return FALSE;
    for (uint32_t xid : win16::x11::TopLevelWindows())
        if (!proc(win16::WindowFromXid(xid), lParam)) break;
    return TRUE;
}

int GetWindowText(HWND w, LPSTR buffer, int size) {
    if (!buffer || size <= 0) return 0;
    std::string title;
    if (win16::IsForeignWindow(w)) title = win16::x11::WindowTitle(win16::XidFromWindow(w));
    size_t n = std::min(title.size(), size_t(size - 1));
    std::memcpy(buffer, title.data(), n);
    buffer[n] = '\0';
    return int(n);
}

BOOL PostMessage(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
    // No queue of its own: a window that is not another program's does not exist here.
    if (!win16::IsForeignWindow(w)) return FALSE;
    return win16::x11::PostToWindow(win16::XidFromWindow(w), msg, wParam, lParam) ? TRUE : FALSE;
}
