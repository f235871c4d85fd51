// The About box: which program and version runs. Only Ok ends it; the
// procedure leaves Esc's Cancel unanswered, so Esc does nothing.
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
    default:
        return FALSE;
    }
}
