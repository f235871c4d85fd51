// The About box: which program and version runs. Only Ok ends it; the
// procedure leaves Esc's Cancel unanswered, so Esc does nothing. It has no
// close box, yet a desktop may offer one all the same: its close request
// ends the box as Ok does.
#include "tikora.h"

BOOL ABOUTDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE:
        EndDialog(dialog, 0);
        return TRUE;
    default:
        return FALSE;
    }
}
