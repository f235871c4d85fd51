// Starting due tasks and following them: the instance table tells a task's
// windows from those the user opens and closes.
#include <array>
#include <map>

#include "tikora.h"

const char *const kMilestoneText =
    "\n\nThe God in heaven have mercy upon those mere mortals\n"
    "who dare to venture beyond this milestone, as this machine is posessed by\n"
    "the daemon of which it will not be deliverd...\n\n";

namespace {

constexpr int kSlots = 20;
constexpr int16_t kMilestoneTime = 666;  // 11:06

const char *const kExecErrors[19] = {
    "Out of memory",
    "",
    "File not found",
    "Path not found",
    "",
    "Attempt to dynamically link to a task",
    "Library requires separate data segments for each task",
    "",
    "Insufficient memory to start application",
    "",
    "Incorrect Windows version",
    "Invalid .EXE file (non-Windows .EXE or error in .EXE image)",
    "OS/2 application",
    "DOS 4.0 application",
    "Unknown .EXE type",
    "Attempt in protected (standard or 386 enhanced) mode to load an .EXE created for an earlier "
    "version of Windows",
    "Attempt to load a second instance of an .EXE containing multiple, writeable data segments",
    "Attempt in large-frame EMS mode to load a second instance of an application that links to "
    "certain nonshareable DLLs already in use",
    "Attempt in real mode to load an application marked for protected mode only",
};

std::array<UINT_PTR, kSlots> instances{};  // 0: empty slot
int16_t probeCount = 0;

// Titles of the tasks whose instances are tracked, for the completion line
// of a task whose process ends without ever closing a window.
std::map<UINT_PTR, std::string> instanceTitles;

int HomeSlot(UINT_PTR h) { return int(h % kSlots); }

// The next slot to look at, or -1 when the probe has visited all twenty.
int ProbeStep(int slot, UINT_PTR h) {
    if (slot == HomeSlot(h)) probeCount = 0;
    if (++probeCount >= kSlots) return -1;
    return (slot + 1) % kSlots;
}

int FindSlot(UINT_PTR h) {
    // 0 is the answer for a window whose owner could not be read; it marks
    // empty slots and is never a started task.
    if (h == 0) return -1;
    int slot = HomeSlot(h);
    while (slot >= 0 && instances[size_t(slot)] != h) slot = ProbeStep(slot, h);
    return slot;
}

std::string WindowCaption(HWND w) {
    char text[kTextBuffer] = {};
    GetWindowText(w, text, sizeof text);
    return text;
}

}  // namespace

std::string WinExecErrorMessage(unsigned code) {
    if (code < 19) return kExecErrors[code];
    const char *text = win16::WinExecErrorText(code);
    return text && *text ? text : "Unknown error";
}

void AddInstance(UINT_PTR h) {
    int slot = HomeSlot(h);
    while (slot >= 0 && instances[size_t(slot)] != 0) slot = ProbeStep(slot, h);
    if (slot < 0) {
        MessageBox(nullptr, "Task handle hash table full. This isn't good.", kAppName,
                   MB_ICONEXCLAMATION);
        return;
    }
    instances[size_t(slot)] = h;
}

int RemoveInstance(UINT_PTR h) {
    int slot = FindSlot(h);
    if (slot < 0) return 0;
    instances[size_t(slot)] = 0;
    return 1;
}

int FindInstance(UINT_PTR h) { return FindSlot(h) >= 0 ? 1 : 0; }

void ClearInstances() {
    instances.fill(0);
    instanceTitles.clear();
    probeCount = 0;
}

void RunTask(HWND owner, const Task &task) {
    if (task.time == kMilestoneTime && task.period != PERIOD_HOURLY && Logging)
        AppendLog(kMilestoneText);
    if (task.title[0] == '#') {
        RunMetaTask(owner, task);
        return;
    }
    UINT_PTR r = reinterpret_cast<UINT_PTR>(WinExec(task.command.c_str(), UINT(task.show)));
    if (r < 32) {
        ReportError(FormatText("%s while attempting to execute task %s.",
                               WinExecErrorMessage(unsigned(r)).c_str(), task.title.c_str()),
                    MB_ICONEXCLAMATION);
        return;
    }
    if (Logging) AppendLog(FormatText("Task `%s' successfully started.", task.title.c_str()));
    instanceTitles[r] = task.title;
    AddInstance(r);
}

void OtherWindowCreated(HWND w) {
    if (!Logging || !SysLogging) return;
    if (FindInstance(GetWindowWord(w, GWW_HINSTANCE))) return;
    AppendLog(FormatText("Application `%s' opened by user.", WindowCaption(w).c_str()));
}

void OtherWindowDestroyed(HWND w) {
    std::string caption = WindowCaption(w);
    UINT_PTR h = GetWindowWord(w, GWW_HINSTANCE);
    if (RemoveInstance(h)) {
        instanceTitles.erase(h);
        if (Logging) AppendLog(FormatText("Task `%s' completed.", caption.c_str()));
    } else if (Logging && SysLogging) {
        AppendLog(FormatText("Application `%s' terminated by user.", caption.c_str()));
    }
}

void TaskProcessEnded(HINSTANCE instance) {
    UINT_PTR h = reinterpret_cast<UINT_PTR>(instance);
    auto title = instanceTitles.find(h);
    if (title == instanceTitles.end()) return;
    std::string name = title->second;
    instanceTitles.erase(title);
    if (RemoveInstance(h) && Logging) AppendLog(FormatText("Task `%s' completed.", name.c_str()));
}
