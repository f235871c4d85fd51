// The icon's system menu: the program's only command surface.
#include "tikora.h"

namespace {

// The two labels share one menu item; BuildSystemMenu picks one at creation and SetEnable swaps it
// with its command id.
const char *const kDisableText = "Disable Tikora";
const char *const kEnableText = "Enable Tikora";

// A modal dialog owned by the main window; its result is not used.
void RunDialog(HWND w, LPCSTR name, DLGPROC procedure) {
    FARPROC proc = MakeProcInstance(reinterpret_cast<FARPROC>(procedure), AppInstance);
    DialogBox(AppInstance, name, w, reinterpret_cast<DLGPROC>(proc));
    FreeProcInstance(proc);
}

// Finds the item by its current id and replaces both id and text, so only one of IDM_ENABLE and
// IDM_DISABLE is ever in the menu. For example, on = 0 turns IDM_DISABLE "Disable Tikora" into
// IDM_ENABLE "Enable Tikora". The value is also written to [Options] Enable, where ReadOptions
// finds it at the next start.
void SetEnable(HWND w, int16_t on) {
    Enable = on;
    ModifyMenu(GetSystemMenu(w, FALSE), on ? IDM_ENABLE : IDM_DISABLE, MF_BYCOMMAND | MF_STRING,
               on ? IDM_DISABLE : IDM_ENABLE, on ? kDisableText : kEnableText);
    WritePrivateProfileString(kOptionsSection, "Enable", on ? "1" : "0", kIniFile);
    if (Logging) AppendLog(on ? "* Tikora enabled. *" : "* Tikora disabled. *");
}

}  // namespace

void BuildSystemMenu(HWND w) {
    HMENU system = GetSystemMenu(w, FALSE);

    HMENU logging = CreatePopupMenu();
    AppendMenu(logging, MF_STRING, IDM_VIEWLOG, "View");
    AppendMenu(logging, MF_STRING, IDM_PRINTLOG, "Print...");
    AppendMenu(logging, MF_STRING, IDM_PURGELOG, "Purge");

    HMENU help = CreatePopupMenu();
    AppendMenu(help, MF_STRING, IDM_HELP, "He&lp...");
    AppendMenu(help, MF_SEPARATOR, 0, nullptr);
    AppendMenu(help, MF_STRING, IDM_HELP_ADDING, "&Adding tasks");
    AppendMenu(help, MF_STRING, IDM_HELP_META, "&Meta tasks");
    AppendMenu(help, MF_STRING, IDM_HELP_OPTIONS, "O&ptions");
    AppendMenu(help, MF_STRING, IDM_HELP_LOGGING, "Lo&gging");
    AppendMenu(help, MF_SEPARATOR, 0, nullptr);
    AppendMenu(help, MF_STRING, IDM_HELPONHELP, "Help &on help...");

    AppendMenu(system, MF_SEPARATOR, 0, nullptr);
    // Only exactly 1 offers Disable; 0, or any other number read from the file, offers Enable.
    if (Enable == 1)
        AppendMenu(system, MF_STRING, IDM_DISABLE, kDisableText);
    else
        AppendMenu(system, MF_STRING, IDM_ENABLE, kEnableText);
    AppendMenu(system, MF_SEPARATOR, 0, nullptr);
    AppendMenu(system, MF_STRING, IDM_TASKS, "&Tasks...");
    AppendMenu(system, MF_STRING, IDM_OPTIONS, "&Options...");
    // With MF_POPUP, AppendMenu takes the submenu's handle in place of a command id.
    AppendMenu(system, MF_POPUP, reinterpret_cast<UINT_PTR>(logging), "Logging");
    AppendMenu(system, MF_SEPARATOR, 0, nullptr);
    AppendMenu(system, MF_STRING, IDM_INFO, "Info...");
    AppendMenu(system, MF_STRING, IDM_ABOUT, "&About...");
    AppendMenu(system, MF_POPUP, reinterpret_cast<UINT_PTR>(help), "&Help");

    // MF_BYCOMMAND also searches the Logging popup, so the three items are found there and greyed.
    if (!Logging) {
        for (UINT id : {IDM_VIEWLOG, IDM_PRINTLOG, IDM_PURGELOG})
            EnableMenuItem(system, id, MF_BYCOMMAND | MF_GRAYED);
    }
}

bool SystemMenuItemChecked(HWND w, UINT id) {
    // GetMenuState answers -1 when no item has the id; that counts as unchecked.
    UINT state = GetMenuState(GetSystemMenu(w, FALSE), id, MF_BYCOMMAND);
    return state != UINT(-1) && (state & MF_CHECKED);
}

// WNDPROC passes only ids from IDM_TASKS to IDM_HELP_LOGGING (100..120); ids in that range with no
// case fall to default. The answer is always 0, so the system command counts as handled.
LRESULT SystemCommand(HWND w, UINT id) {
    switch (id) {
    case IDM_DISABLE:
        SetEnable(w, 0);
        break;
    case IDM_ENABLE:
        SetEnable(w, 1);
        break;
    case IDM_TASKS:
        RunDialog(w, "dlgTaskList", TASKDLGPROC);
        break;
    case IDM_OPTIONS:
        RunDialog(w, "dlgOptions", OPTIONSDLGPROC);
        break;
    case IDM_ABOUT:
        RunDialog(w, "dlgAbout", ABOUTDLGPROC);
        break;
    case IDM_PRINTLOG:
        PrintLogWithSetup(w);
        break;
    case IDM_PURGELOG:
        PurgeLog(w);
        break;
    case IDM_HELP:
    case IDM_HELPONHELP:
    case IDM_HELP_ADDING:
    case IDM_HELP_META:
    case IDM_HELP_OPTIONS:
    case IDM_HELP_LOGGING:
        // All six help ids go to ShowHelp, which chooses the topic by id.
        ShowHelp(w, id, HelpFileName);
        break;
    case IDM_INFO:
        // The check mark means the window is open, so the same command closes it when checked and
        // opens it, keeping its handle, when not.
        if (SystemMenuItemChecked(w, IDM_INFO))
            DestroyWindow(InfoWindow);
        else
            InfoWindow = CreateInfoWindow(w);
        break;
    case IDM_VIEWLOG:
        if (SystemMenuItemChecked(w, IDM_VIEWLOG))
            DestroyWindow(LogViewerWindow);
        else
            LogViewerWindow = OpenLogViewer(w);
        break;
    default:
        break;
    }
    return 0;
}
