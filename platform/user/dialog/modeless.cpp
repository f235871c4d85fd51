// Modeless dialogs: made from the same templates as the modal ones, shown
// and left running while the caller goes on. Their messages reach them
// through whatever loop serves the queue (IsDialogMessage gives them the
// dialog keyboard); DestroyWindow ends them.
#include "internal.h"
#include "../internal.h"
#include "win16/dialog.h"

using namespace win16::user;
using namespace win16::user::dialog;

HWND CreateDialog(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc) {
    bool visible = false;
    HWND dialog = MakeModelessDialog(instance, templateName, owner, proc, &visible);
    if (!dialog) return nullptr;
    if (visible) ShowWindow(dialog, SW_SHOWNORMAL);
    ArmShownHook(dialog);
    return dialog;
}
