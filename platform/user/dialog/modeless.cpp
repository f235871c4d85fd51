// Modeless dialogs: made from the same templates as the modal ones, shown
// and left running while the caller goes on. Their messages reach them
// through whatever loop serves the queue (IsDialogMessage gives them the
// dialog keyboard); DestroyWindow ends them.
#include "dialog_internal.h"
#include "internal.h"
#include "win16/dialog.h"

using namespace win16::impl;

HWND CreateDialog(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc) {
    bool visible = false;
    HWND dialog = dialogs::MakeModelessDialog(instance, templateName, owner, proc, &visible);
    if (!dialog) return nullptr;
    if (visible) ShowWindow(dialog, SW_SHOWNORMAL);
    dialogs::ArmShownHook(dialog);
    return dialog;
}
