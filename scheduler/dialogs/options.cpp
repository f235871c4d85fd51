// The options dialog: the six settings of logging, error reporting, the
// default period and the file-type warning. Nothing changes before Ok.
#include "tikora.h"

#include <algorithm>
#include <vector>

namespace {

enum OptionsId : int {
    IDD_LOGGING = 201,
    IDD_LOGFILE = 202,
    IDD_LOUD = 203,   // ErrorLevel 0; 204 soft, 205 off
    IDD_OFF = 205,
    IDD_ASSPEC = 206, // DefPeriod 0; up to 210 monthly
    IDD_MONTHLY = 210,
    IDD_SYSLOG = 211,
    IDD_WARNING = 212,
};

constexpr int kMaxLogFileName = 254;  // what the setting may hold

// The choices of the radio groups while the dialog is open.
int16_t workingErrorLevel;
int16_t workingPeriod;

void ShowLogFileState(HWND dialog) {
    EnableWindow(GetDlgItem(dialog, IDD_LOGFILE), IsDlgButtonChecked(dialog, IDD_LOGGING) ? TRUE : FALSE);
}

void OnInit(HWND dialog) {
    workingErrorLevel = ErrorLevel;
    workingPeriod = DefPeriod;
    CheckDlgButton(dialog, IDD_LOGGING, Logging ? 1 : 0);
    CheckDlgButton(dialog, IDD_WARNING, Warning ? 1 : 0);
    CheckDlgButton(dialog, IDD_SYSLOG, SysLogging ? 1 : 0);
    CheckRadioButton(dialog, IDD_LOUD, IDD_OFF, IDD_LOUD + workingErrorLevel);
    CheckRadioButton(dialog, IDD_ASSPEC, IDD_MONTHLY, IDD_ASSPEC + workingPeriod);
    // A name longer than the field takes (a hand edit of the file) is shown
    // whole rather than cut.
    int limit = std::max<int>(kMaxLogFileName, int(LogFileName.size()));
    SendDlgItemMessage(dialog, IDD_LOGFILE, EM_LIMITTEXT, WPARAM(limit), 0);
    SetDlgItemText(dialog, IDD_LOGFILE, LogFileName.c_str());
    ShowLogFileState(dialog);
    if (!IsWin31) {
        // Windows 3.0 tells nothing about other programs' windows.
        EnableWindow(GetDlgItem(dialog, IDD_SYSLOG), FALSE);
        CheckDlgButton(dialog, IDD_SYSLOG, 0);
    } else {
        CheckDlgButton(dialog, IDD_SYSLOG, SysLogging ? 1 : 0);
    }
}

// The name as typed, however long: the field may show a longer one than
// it lets the user type.
std::string LogFileField(HWND dialog) {
    HWND field = GetDlgItem(dialog, IDD_LOGFILE);
    std::vector<char> name(size_t(GetWindowTextLength(field)) + 1);
    GetWindowText(field, name.data(), int(name.size()));
    return name.data();
}

// With logging on, an empty name would make every later entry fail: it is
// refused before anything changes, and the user is taken to the field. With
// logging off the field cannot be edited and no entry is written, so a name
// emptied by hand in the file must not keep the other settings from being
// taken.
bool CheckLogFileName(HWND dialog, const std::string &name) {
    if (!name.empty() || !IsDlgButtonChecked(dialog, IDD_LOGGING)) return true;
    MessageBox(dialog, "Log file must have a name.", kAppName, MB_OK | MB_ICONEXCLAMATION);
    SetFocus(GetDlgItem(dialog, IDD_LOGFILE));
    return false;
}

// False: refused, nothing changed, the dialog stays open.
bool OnOk(HWND dialog) {
    std::string name = LogFileField(dialog);
    if (!CheckLogFileName(dialog, name)) return false;
    auto logging = int16_t(IsDlgButtonChecked(dialog, IDD_LOGGING) ? 1 : 0);
    if (logging != Logging) {
        Logging = logging;
        // Still the old file: the new name is taken below.
        AppendLog(logging ? "Logging enabled." : "Logging disabled.");
    }
    SysLogging = int16_t(IsDlgButtonChecked(dialog, IDD_SYSLOG) ? 1 : 0);
    Warning = int16_t(IsDlgButtonChecked(dialog, IDD_WARNING) ? 1 : 0);
    ErrorLevel = workingErrorLevel;
    if (FlashFlag) RaiseFlashFlag();  // errors shown again: the icon flashes on
    DefPeriod = workingPeriod;
    LogFileName = name;
    WriteOptions();
    HMENU system = GetSystemMenu(GetParent(dialog), FALSE);
    for (UINT id : {IDM_VIEWLOG, IDM_PRINTLOG, IDM_PURGELOG})
        EnableMenuItem(system, id, MF_BYCOMMAND | (logging ? MF_ENABLED : MF_GRAYED));
    return true;
}

}  // namespace

BOOL OPTIONSDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_INITDIALOG) {
        OnInit(dialog);
        return TRUE;
    }
    if (msg != WM_COMMAND) return FALSE;
    int id = LOWORD(wParam);
    switch (id) {
    case IDD_LOGGING:
        ShowLogFileState(dialog);
        return TRUE;
    case IDOK:
        if (OnOk(dialog)) EndDialog(dialog, 0);
        return TRUE;
    case IDCANCEL:
        EndDialog(dialog, 0);
        return TRUE;
    default:
        if (id >= IDD_LOUD && id <= IDD_OFF) {
            workingErrorLevel = int16_t(id - IDD_LOUD);
            return TRUE;
        }
        if (id >= IDD_ASSPEC && id <= IDD_MONTHLY) {
            workingPeriod = int16_t(id - IDD_ASSPEC);
            return TRUE;
        }
        return FALSE;
    }
}
