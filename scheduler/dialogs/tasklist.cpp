// The task list dialog: the titles of the [Tasks] section as the file holds
// them, a clock, and the ways to add, change and delete a task.
#include "tikora.h"

#include <string>
#include <vector>

namespace {

enum TaskListId : int {
    IDD_LIST = 301,
    IDD_ADDTASK = 302,
    IDD_DELETE = 303,
    IDD_CLOCK = 305,
    IDD_COUNT = 306,
};

constexpr UINT kClockTimer = 3;
constexpr UINT kClockPeriod = 10000;  // ms

// All key names of the section, in file order; the block grows until the
// whole list fits, so no title is cut or left out.
std::vector<std::string> SectionTitles() {
    std::vector<char> block(2048);
    for (;;) {
        DWORD got = GetPrivateProfileString(kTasksSection, nullptr, "", block.data(), DWORD(block.size()), kIniFile);
        if (got + 2 < block.size()) break;
        block.assign(block.size() * 2, 0);
    }
    std::vector<std::string> titles;
    for (const char *p = block.data(); *p; p += titles.back().size() + 1) titles.emplace_back(p);
    return titles;
}

// The text of the selected line, "" with none.
std::string SelectedTitle(HWND dialog) {
    auto at = LRESULT(SendDlgItemMessage(dialog, IDD_LIST, LB_GETCURSEL, 0, 0));
    if (at == LB_ERR) return {};
    auto length = LRESULT(SendDlgItemMessage(dialog, IDD_LIST, LB_GETTEXTLEN, WPARAM(at), 0));
    if (length == LB_ERR) return {};
    std::string text(size_t(length) + 1, '\0');
    SendDlgItemMessage(dialog, IDD_LIST, LB_GETTEXT, WPARAM(at), reinterpret_cast<LPARAM>(text.data()));
    text.resize(size_t(length));
    return text;
}

void ShowClock(HWND dialog) { SetDlgItemText(dialog, IDD_CLOCK, CurrentTimeText().c_str()); }

void UpdateDeleteButton(HWND dialog) {
    bool chosen = SendDlgItemMessage(dialog, IDD_LIST, LB_GETCURSEL, 0, 0) != LB_ERR;
    EnableWindow(GetDlgItem(dialog, IDD_DELETE), chosen);
}

// Runs the add-task dialog over this one, then shows the file again.
void RunAddTask(HWND dialog, LPARAM param) {
    FARPROC proc = MakeProcInstance(reinterpret_cast<FARPROC>(&ADDTASKDLGPROC), AppInstance);
    DialogBoxParam(AppInstance, "dlgAddTasks", dialog, reinterpret_cast<DLGPROC>(proc), param);
    FreeProcInstance(proc);
    FillTaskList(dialog);
    // The reload leaves no line selected and says so to nobody: the focus
    // may have come back to the list while it still showed the old choice.
    UpdateDeleteButton(dialog);
}

void EditSelected(HWND dialog) {
    if (SendDlgItemMessage(dialog, IDD_LIST, LB_GETCURSEL, 0, 0) == LB_ERR) return;
    std::string title = SelectedTitle(dialog);
    // The add-task dialog takes a pointer whose bits 16..31 are 0xFFFF for a
    // drop. Room for the title plus 64 KiB lets the text start past the next
    // 64 KiB boundary when its first place would carry that mark.
    std::vector<char> room(title.size() + 1 + 0x10000, '\0');
    char *text = room.data();
    if (HIWORD(text) == 0xFFFF) text += 0x10000 - LOWORD(text);
    std::copy(title.begin(), title.end(), text);
    RunAddTask(dialog, reinterpret_cast<LPARAM>(text));
}

void EndTaskList(HWND dialog) {
    KillTimer(dialog, kClockTimer);
    EndDialog(dialog, 0);
}

void DeleteSelected(HWND dialog) {
    auto at = LRESULT(SendDlgItemMessage(dialog, IDD_LIST, LB_GETCURSEL, 0, 0));
    if (at == LB_ERR) return;
    std::string title = SelectedTitle(dialog);
    // A title whose entry could not be removed stays in the list.
    if (!DeleteTask(title.c_str())) return;
    CurrentTasks = ReloadTasks(CurrentTasks);
    SendDlgItemMessage(dialog, IDD_LIST, LB_DELETESTRING, WPARAM(at), 0);
    SendDlgItemMessage(dialog, IDD_LIST, LB_SETCURSEL, WPARAM(-1), 0);
    ShowTaskCount(dialog);
}

}  // namespace

void FillTaskList(HWND dialog) {
    HWND list = GetDlgItem(dialog, IDD_LIST);
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    std::vector<std::string> titles = SectionTitles();
    SendMessage(list, WM_SETREDRAW, FALSE, 0);
    for (const std::string &title : titles) SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(title.c_str()));
    SendMessage(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
    SetFocus(list);
    SendMessage(list, LB_SETCURSEL, WPARAM(-1), 0);
    ShowTaskCount(dialog);
}

void ShowTaskCount(HWND dialog) {
    auto count = int(SendDlgItemMessage(dialog, IDD_LIST, LB_GETCOUNT, 0, 0));
    SetDlgItemText(dialog, IDD_COUNT, FormatText("%d tasks in %s.", count, kIniFile).c_str());
}

BOOL TASKDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG:
        ShowClock(dialog);
        FillTaskList(dialog);
        EnableWindow(GetDlgItem(dialog, IDD_DELETE), FALSE);
        SetTimer(dialog, kClockTimer, kClockPeriod, nullptr);
        return TRUE;
    case WM_TIMER:
        if (wParam == kClockTimer) ShowClock(dialog);
        return TRUE;
    case WM_CLOSE:
        // No close box, yet a desktop may offer one all the same: its close
        // request is Done, while Esc (Cancel) still does nothing.
        EndTaskList(dialog);
        return TRUE;
    case WM_COMMAND:
        break;
    default:
        return FALSE;
    }
    switch (LOWORD(wParam)) {
    case IDOK:
        EndTaskList(dialog);
        return TRUE;
    case IDD_ADDTASK:
        RunAddTask(dialog, 0);
        return TRUE;
    case IDD_DELETE:
        DeleteSelected(dialog);
        return TRUE;
    case IDD_LIST:
        switch (HIWORD(wParam)) {
        case LBN_DBLCLK:
            EditSelected(dialog);
            break;
        case LBN_SELCHANGE:
        case LBN_SELCANCEL:
        case LBN_SETFOCUS:
        case LBN_KILLFOCUS:
            UpdateDeleteButton(dialog);
            break;
        default:
            break;
        }
        return TRUE;
    default:
        return FALSE;
    }
}
