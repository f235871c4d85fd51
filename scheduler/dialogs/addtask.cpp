// The add-task dialog: makes a new task, a task for a dropped file, or
// changes an existing one, on a working record of its own.
#include "tikora.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace {

enum AddTaskId : int {
    IDD_TITLE = 401,
    IDD_COMMAND = 402,
    IDD_BROWSE = 403,
    IDD_ADD = 426,
    IDD_DEFAULT = 427,    // show code 4
    IDD_MINIMIZED = 428,  // show code 7
    IDD_MAXIMIZED = 429,  // show code 3
    IDD_DAYSFRAME = 430,
    IDD_MONTHSFRAME = 431,
    IDD_META = 432,
    IDD_HOUR = 433,
    IDD_MINUTE = 434,
    IDD_DAYOFMONTH = 435,
    IDD_ONESHOT = 440,
    IDD_ASSHOWN = 206,  // period code 0; up to 210 monthly
    IDD_MONTHLY = 210,
    IDD_SUNDAY = 0x1000 | 0x01,  // weekday boxes: 0x1000 | bit
    IDD_SATURDAY = 0x1000 | 0x40,
    IDD_JANUARY = 0x2000 | 0x001,  // month boxes: 0x2000 | bit
    IDD_DECEMBER = 0x2000 | 0x800,
};

constexpr int kTextField = 255;  // bytes a title or command field gives, its NUL included

// The one task the open dialog works on.
TaskEntry working;

void BlankDefaults(TaskEntry &e) {
    e = TaskEntry{};
    e.months = kAllMonths;
    e.days = 0;
    e.period = DefPeriod;
    e.show = SW_SHOWMINNOACTIVE;
    e.oneShot = 0;
}

// A path taken whole from a drop or the file chooser, as a command: WinExec
// splits a command at blanks, so a path holding one is quoted to stay one
// word.
std::string PathCommand(const std::string &path) {
    if (path.find_first_of(" \t") == std::string::npos) return path;
    return "\"" + path + "\"";
}

// WinExec's splitter groups words with double quotes and has no escape for
// one, so no command can name a path that holds one: quoting it would start
// another path, or fail with an unclosed quote. Such a path is refused, with
// a box naming it, before it reaches the command field.
bool RefusePathWithQuote(HWND dialog, const std::string &path) {
    if (path.find('"') == std::string::npos) return false;
    MessageBox(dialog,
               FormatText("Cannot start `%s' from a task: its path holds a double quote (\"), which a task's "
                          "command cannot escape. Rename the file or its folder, or start it from a script.",
                          path.c_str())
                   .c_str(),
               kAppName, MB_OK | MB_ICONEXCLAMATION);
    return true;
}

// A task that starts the first dropped file today at this minute; answers
// that file's path.
std::string FromDrop(TaskEntry &e, HDROP drop) {
    std::time_t now = SchedulerTime();
    std::tm local{};
    localtime_r(&now, &local);
    e = TaskEntry{};
    e.months = kAllMonths;
    e.days = uint16_t(1u << local.tm_wday);
    e.day = int16_t(local.tm_mday);
    e.hour = int16_t(local.tm_hour);
    e.minute = int16_t(local.tm_min);
    e.period = DefPeriod;
    e.show = SW_SHOWMINNOACTIVE;
    e.oneShot = 0;
    // The path whole, however long: the store refuses a task it cannot
    // hold, with its own message.
    std::vector<char> path(size_t(DragQueryFile(drop, 0, nullptr, 0)) + 1);
    DragQueryFile(drop, 0, path.data(), UINT(path.size()));
    e.title = path.data();
    e.command = PathCommand(path.data());
    DragFinish(drop);
    return path.data();
}

int ShowCodeButton(int16_t show) {
    switch (show) {
    case SW_SHOWMINNOACTIVE: return IDD_MINIMIZED;
    case SW_SHOWNOACTIVATE: return IDD_DEFAULT;
    case SW_SHOWMAXIMIZED: return IDD_MAXIMIZED;
    default: return 0;  // none of the three
    }
}

// The field's text, however long.
std::string FieldText(HWND dialog, int id) {
    HWND field = GetDlgItem(dialog, id);
    std::vector<char> buffer(size_t(GetWindowTextLength(field)) + 1);
    GetWindowText(field, buffer.data(), int(buffer.size()));
    return buffer.data();
}

// Focuses a field with all its text selected, so typing replaces it.
void FocusWhole(HWND dialog, int field) {
    SetFocus(GetDlgItem(dialog, field));
    SendDlgItemMessage(dialog, field, EM_SETSEL, 0, -1);
}

// Tells the user what is wrong and puts the focus on the field to mend.
int Refuse(HWND dialog, const std::string &text, int field) {
    MessageBox(dialog, text.c_str(), kAppName, MB_OK | MB_ICONEXCLAMATION);
    FocusWhole(dialog, field);
    return 0;
}

// A number field read as an unsigned number; false when it is none or above most.
bool ReadNumber(HWND dialog, int id, UINT most, int16_t &into) {
    BOOL translated = FALSE;
    UINT value = GetDlgItemInt(dialog, id, &translated, FALSE);
    into = int16_t(value);
    return translated && value <= most;
}

void Browse(HWND dialog) {
    static const char kFilters[] =
        "Executables (*.EXE;*.COM)\0*.exe;*.com\0"
        "Program Info Files (*.PIF)\0*.pif\0"
        "Batchfiles (*.BAT)\0*.bat\0";
    char directory[kTextBuffer] = {};
    GetWindowsDirectory(directory, sizeof directory);
    char file[256] = {};
    OPENFILENAME ofn{};
    ofn.lStructSize = 72;
    ofn.hwndOwner = dialog;
    ofn.lpstrFilter = kFilters;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = 255;
    ofn.lpstrInitialDir = directory;
    ofn.lpstrTitle = "Select program";
    ofn.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    ofn.lpstrDefExt = "EXE";
    if (!GetOpenFileName(&ofn) || RefusePathWithQuote(dialog, file)) return;
    SetDlgItemText(dialog, IDD_COMMAND, PathCommand(file).c_str());
    FocusWhole(dialog, IDD_COMMAND);
}

void OnInit(HWND dialog, LPARAM param) {
    if (param == 0) {
        BlankDefaults(working);
    } else if (HDROP drop = DropFromCreationParam(param)) {
        // The path is all a drop gives: without it there is no task to offer.
        if (RefusePathWithQuote(dialog, FromDrop(working, drop))) {
            EndDialog(dialog, 0);
            return;
        }
    } else {
        if (!ReadTask(reinterpret_cast<const char *>(param), &working)) {
            MessageBox(dialog, "Bogus task.", kAppName, MB_OK | MB_ICONEXCLAMATION);
            EndDialog(dialog, 0);
            return;
        }
        EnableWindow(GetDlgItem(dialog, IDD_ADD), FALSE);
    }
    // Typing stops where a task line could no longer be read back; a longer
    // text given to the dialog (a dropped path) is shown whole, not cut,
    // and the store tells what is too long.
    for (auto [id, text] : {std::pair{IDD_TITLE, &working.title}, std::pair{IDD_COMMAND, &working.command}})
        SendDlgItemMessage(dialog, id, EM_LIMITTEXT, WPARAM(std::max<size_t>(kTextField - 1, text->size())), 0);
    FillAddTaskDialog(dialog, working);
}

}  // namespace

LPARAM DropCreationParam(HDROP drop) {
    // The old value is 0xFFFF in the high word and the handle in the low
    // word. Handles here may outgrow 16 bits, so the bits above the low word
    // travel above bit 31, where the wider LPARAM has room; a handle that
    // fits gives the old value exactly.
    auto h = reinterpret_cast<UINT_PTR>(drop);
    return LPARAM((UINT_PTR(h >> 16) << 32) | 0xFFFF0000u | (h & 0xFFFFu));
}

HDROP DropFromCreationParam(LPARAM param) {
    if (HIWORD(param) != 0xFFFF) return nullptr;
    auto p = UINT_PTR(param);
    return reinterpret_cast<HDROP>(((p >> 32) << 16) | (p & 0xFFFFu));
}

void FillAddTaskDialog(HWND dialog, const TaskEntry &entry) {
    HWND meta = GetDlgItem(dialog, IDD_META);
    SendMessage(meta, WM_SETREDRAW, FALSE, 0);
    SendMessage(meta, CB_RESETCONTENT, 0, 0);
    for (int i = 0; *MetaKeywords[i]; ++i)
        SendMessage(meta, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(MetaKeywords[i]));
    SendMessage(meta, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(meta, nullptr, TRUE);
    int16_t keyword = FindMetaKeyword(entry.title.c_str());
    bool known = keyword >= 0 && *MetaKeywords[keyword];
    SendMessage(meta, CB_SETCURSEL, WPARAM(known ? keyword : -1), 0);

    // A code outside the buttons' range checks none of them.
    CheckRadioButton(dialog, IDD_ASSHOWN, IDD_MONTHLY, IDD_ASSHOWN + entry.period);
    CheckRadioButton(dialog, IDD_DEFAULT, IDD_MAXIMIZED, ShowCodeButton(entry.show));
    SetDlgItemText(dialog, IDD_TITLE, entry.title.c_str());
    SetDlgItemText(dialog, IDD_COMMAND, entry.command.c_str());
    for (int d = 0; d < 7; ++d) CheckDlgButton(dialog, 0x1000 | (1 << d), (entry.days >> d) & 1);
    for (int m = 0; m < 12; ++m) CheckDlgButton(dialog, 0x2000 | (1 << m), (entry.months >> m) & 1);
    SetDlgItemText(dialog, IDD_HOUR, FormatText("%02d", int(entry.hour)).c_str());
    SetDlgItemText(dialog, IDD_MINUTE, FormatText("%02d", int(entry.minute)).c_str());
    SetDlgItemText(dialog, IDD_DAYOFMONTH, FormatText("%02d", int(entry.day)).c_str());
    CheckDlgButton(dialog, IDD_ONESHOT, entry.oneShot ? 1 : 0);
    EnablePeriodControls(dialog, entry.period);
    SetFocus(GetDlgItem(dialog, IDD_TITLE));
}

void EnablePeriodControls(HWND dialog, int16_t period) {
    // Which of one-shot, days frame, months frame, hour, day of month each
    // period leaves meaningful.
    struct Enables {
        bool oneShot, days, months, hour, dayOfMonth;
    };
    static const Enables kByPeriod[] = {
        {true, true, true, true, true},     // as shown
        {false, true, true, false, true},   // hourly
        {false, false, true, true, false},  // daily
        {false, true, true, true, false},   // weekly
        {false, true, false, true, true},   // monthly
    };
    if (period < 0 || period > PERIOD_MONTHLY) return;
    const Enables &e = kByPeriod[period];
    EnableWindow(GetDlgItem(dialog, IDD_ONESHOT), e.oneShot);
    EnableWindow(GetDlgItem(dialog, IDD_DAYSFRAME), e.days);
    EnableWindow(GetDlgItem(dialog, IDD_MONTHSFRAME), e.months);
    EnableWindow(GetDlgItem(dialog, IDD_HOUR), e.hour);
    EnableWindow(GetDlgItem(dialog, IDD_DAYOFMONTH), e.dayOfMonth);
    EnableWindow(GetDlgItem(dialog, IDD_MINUTE), TRUE);
}

int StoreAddTaskDialog(HWND dialog, TaskEntry &entry) {
    std::string title = FieldText(dialog, IDD_TITLE);
    if (title.empty()) return Refuse(dialog, "Task must have a title.", IDD_TITLE);
    entry.title = title;
    entry.command = FieldText(dialog, IDD_COMMAND);
    // A program task without its program would be bogus at every load; a
    // meta task's keyword decides what it needs ("#print_log" takes nothing).
    if (title[0] != '#' && entry.command.find_first_not_of(" \t") == std::string::npos)
        return Refuse(dialog, "Task must have a command.", IDD_COMMAND);
    if (!ReadNumber(dialog, IDD_DAYOFMONTH, 31, entry.day))
        return Refuse(dialog, "Day of month field is invalid.", IDD_DAYOFMONTH);
    if (!ReadNumber(dialog, IDD_HOUR, 23, entry.hour)) return Refuse(dialog, "Hours field is invalid.", IDD_HOUR);
    if (!ReadNumber(dialog, IDD_MINUTE, 59, entry.minute))
        return Refuse(dialog, "Minutes field is invalid.", IDD_MINUTE);
    // A line the store could not read back whole is not written at all.
    size_t line = FormatTaskLine(entry).size();
    if (line > kMaxTaskLine)
        return Refuse(dialog,
                      FormatText("Command is too long: a task line holds at most %zu characters, this one "
                                 "would have %zu. Shorten the command by %zu characters.",
                                 kMaxTaskLine, line, line - kMaxTaskLine),
                      IDD_COMMAND);
    // A title the file cannot hold is refused before the file is touched,
    // so it leaves no system error behind; a write that failed does.
    errno = 0;
    if (!SaveTask(entry)) {
        if (int err = errno)
            return Refuse(dialog,
                          FormatText("Task cannot be stored in %s: %s.", win16::ProfilePath(kIniFile).c_str(),
                                     std::strerror(err)),
                          IDD_TITLE);
        return Refuse(dialog,
                      "Task title cannot be stored: it may not hold \"=\" or a line break, "
                      "nor begin with \"[\" or \";\".",
                      IDD_TITLE);
    }
    CurrentTasks = ReloadTasks(CurrentTasks);
    if (Logging) AppendLog(FormatText("`%s' added to task list.", entry.title.c_str()));
    return 1;
}

BOOL ADDTASKDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        OnInit(dialog, lParam);
        return TRUE;
    }
    if (msg != WM_COMMAND) return FALSE;
    int id = LOWORD(wParam);
    switch (id) {
    case IDOK:
        if (StoreAddTaskDialog(dialog, working)) EndDialog(dialog, 0);
        return TRUE;
    case IDCANCEL:
        EndDialog(dialog, 0);
        return TRUE;
    case IDD_ADD:
        if (StoreAddTaskDialog(dialog, working)) {
            BlankDefaults(working);
            FillAddTaskDialog(dialog, working);
        }
        return TRUE;
    case IDD_DEFAULT: working.show = SW_SHOWNOACTIVATE; return TRUE;
    case IDD_MINIMIZED: working.show = SW_SHOWMINNOACTIVE; return TRUE;
    case IDD_MAXIMIZED: working.show = SW_SHOWMAXIMIZED; return TRUE;
    case IDD_ONESHOT:
        working.oneShot = int16_t(IsDlgButtonChecked(dialog, IDD_ONESHOT) ? 1 : 0);
        return TRUE;
    case IDD_META:
        if (HIWORD(wParam) == CBN_SELCHANGE) {
            auto at = int(SendDlgItemMessage(dialog, IDD_META, CB_GETCURSEL, 0, 0));
            if (at >= 0 && at < 6) SetDlgItemText(dialog, IDD_TITLE, MetaKeywords[at]);
        }
        return TRUE;
    case IDD_BROWSE:
        Browse(dialog);
        return TRUE;
    default:
        if (id >= IDD_ASSHOWN && id <= IDD_MONTHLY) {
            working.period = int16_t(id - IDD_ASSHOWN);
            EnablePeriodControls(dialog, working.period);
            return TRUE;
        }
        // Each notice of a box flips its bit; its check state is not read.
        if (id >= IDD_SUNDAY && id <= IDD_SATURDAY && (id & 0x0FFF) && !((id & 0x0FFF) & ((id & 0x0FFF) - 1))) {
            working.days ^= uint16_t(id & 0x0FFF);
            return TRUE;
        }
        if (id >= IDD_JANUARY && id <= IDD_DECEMBER && !((id & 0x0FFF) & ((id & 0x0FFF) - 1))) {
            working.months ^= uint16_t(id & 0x0FFF);
            return TRUE;
        }
        return FALSE;
    }
}
