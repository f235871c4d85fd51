// Starting due tasks and following them: the instance table tells a task's
// windows from those the user opens and closes.
#include <sys/wait.h>

#include <map>
#include <memory>
#include <unordered_set>

#include "tikora.h"

const char *const kMilestoneText =
    "\n\nThe God in heaven have mercy upon those mere mortals\n"
    "who dare to venture beyond this milestone, as this machine is posessed by\n"
    "the daemon of which it will not be deliverd...\n\n";

namespace {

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

// The started tasks whose completion no window has logged yet: a window of
// one of them closing completes its task. As many as are started.
std::unordered_set<UINT_PTR> instances;

// A started task until its process ends.
struct Run {
    std::string title;
    std::time_t started = 0;
    unsigned long long serial = 0;       // the order of the starts
    std::shared_ptr<OutputPipe> output;  // its stdout and stderr
};
// Never destroyed: the program may end while tasks run, and their pipes'
// watches must not be ended after the toolkit's own objects are gone.
std::map<UINT_PTR, Run> &runs = *new std::map<UINT_PTR, Run>;
unsigned long long startSerial = 0;
// The latest start of each title: only it is the task's last run.
std::map<std::string, unsigned long long> latestStart;
// Pipes that a task's descendants still hold open after its process ended,
// by the start they belong to; their output is kept again at their end.
std::map<unsigned long long, std::shared_ptr<OutputPipe>> &lingering =
    *new std::map<unsigned long long, std::shared_ptr<OutputPipe>>;

void PipeEnded(const std::string &title, unsigned long long serial) {
    auto it = lingering.find(serial);
    if (it == lingering.end()) return;  // its process still runs: its end keeps the output
    std::shared_ptr<OutputPipe> pipe = std::move(it->second);
    lingering.erase(it);
    if (latestStart[title] == serial) SaveOutput(title, pipe->Output().FileText());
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
    // 0 is the answer for a window whose owner could not be read; it is
    // never a started task.
    if (h != 0) instances.insert(h);
}

int RemoveInstance(UINT_PTR h) { return instances.erase(h) ? 1 : 0; }

int FindInstance(UINT_PTR h) { return instances.count(h) ? 1 : 0; }

void ClearInstances() {
    instances.clear();
    runs.clear();
    lingering.clear();
    latestStart.clear();
}

std::string FailureText(const std::string &title, int waitStatus, const std::string &lastLine) {
    // The line's own full stop ends the sentence; a second one would not.
    std::string said = lastLine.empty() ? "." : ": " + lastLine + (lastLine.back() == '.' ? "" : ".");
    if (WIFSIGNALED(waitStatus)) {
        int sig = WTERMSIG(waitStatus);
        return FormatText("Task `%s' killed by signal %d (%s)%s", title.c_str(), sig, SignalName(sig).c_str(),
                          said.c_str());
    }
    if (WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) != 0)
        return FormatText("Task `%s' failed with exit status %d%s", title.c_str(), WEXITSTATUS(waitStatus),
                          said.c_str());
    return {};
}

void RunTask(HWND owner, const Task &task, std::time_t lateDue) {
    if (task.time == kMilestoneTime && task.period != PERIOD_HOURLY && Logging)
        AppendLog(kMilestoneText);
    if (task.title[0] == '#') {
        RunMetaTask(owner, task);
        return;
    }
    // Tasks that have ended by now are done with before this one starts.
    win16::ReportEndedProcesses();
    int fd = -1;
    UINT_PTR r = reinterpret_cast<UINT_PTR>(win16::ExecWithOutput(task.command.c_str(), UINT(task.show), &fd));
    if (r < 32) {
        ReportError(FormatText("%s while attempting to execute task %s.",
                               WinExecErrorMessage(unsigned(r)).c_str(), task.title.c_str()),
                    MB_ICONEXCLAMATION);
        return;
    }
    std::string title(task.title.data(), task.title.size());
    if (Logging) {
        if (lateDue >= 0)
            AppendLog(FormatText("Task `%s' started late: due %s.", title.c_str(), LocalMinuteText(lateDue).c_str()));
        else
            AppendLog(FormatText("Task `%s' successfully started.", title.c_str()));
    }
    Run &run = runs[r];
    run.title = title;
    run.started = SchedulerTime();
    run.serial = ++startSerial;
    latestStart[title] = run.serial;
    run.output = std::make_shared<OutputPipe>(fd, [title, serial = run.serial] { PipeEnded(title, serial); });
    RecordLastRun(title, LastRun{run.started, LastRun::Running, 0});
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
        if (Logging) AppendLog(FormatText("Task `%s' completed.", caption.c_str()));
    } else if (Logging && SysLogging) {
        AppendLog(FormatText("Application `%s' terminated by user.", caption.c_str()));
    }
}

void TaskProcessEnded(HINSTANCE instance) {
    UINT_PTR h = reinterpret_cast<UINT_PTR>(instance);
    auto found = runs.find(h);
    if (found == runs.end()) return;
    Run run = std::move(found->second);
    runs.erase(found);
    bool completedByWindow = !RemoveInstance(h);
    win16::ExecRecord record{};
    int status = win16::FindExecRecord(instance, &record) && record.ended ? record.status : 0;

    // What the pipe holds now is the task's; a descendant that keeps it
    // open is not waited for.
    std::string lastLine;
    bool latest = latestStart[run.title] == run.serial;
    if (run.output) {
        run.output->ReadWaiting();
        lastLine = run.output->Output().LastLine();
        if (latest) SaveOutput(run.title, run.output->Output().FileText());
        if (!run.output->Ended()) lingering[run.serial] = run.output;
    }
    if (latest) RecordLastRun(run.title, OutcomeOfStatus(run.started, status));
    std::string failure = FailureText(run.title, status, lastLine);
    if (!failure.empty())
        ReportError(failure, MB_ICONEXCLAMATION);
    else if (!completedByWindow && Logging)
        AppendLog(FormatText("Task `%s' completed.", run.title.c_str()));
}
