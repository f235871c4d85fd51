// Starting due tasks and following them: the instance table tells a task's
// windows from those the user opens and closes.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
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
    unsigned long long serial = 0;  // the order of the starts
    unsigned long long output = 0;  // its followed output, 0 when none is kept
};
std::map<UINT_PTR, Run> runs;
unsigned long long startSerial = 0;
// The latest start of each title: only it is the task's last run.
std::map<std::string, unsigned long long> latestStart;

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
    latestStart.clear();
    ForgetFollowed();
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
    std::string title(task.title.data(), task.title.size());
    // The task's stdout and stderr: its output file, or nowhere when that
    // cannot be made (said once the run is known), never the scheduler's own.
    RunOutput output;
    std::string outputError;
    bool kept = CreateRunOutput(title, &output, &outputError);
    int fd = kept ? output.write : open("/dev/null", O_WRONLY | O_CLOEXEC);
    UINT_PTR r = reinterpret_cast<UINT_PTR>(win16::ExecWithOutput(task.command.c_str(), UINT(task.show), fd));
    if (!kept && fd >= 0) close(fd);
    if (r < 32) {
        if (kept) DiscardRunOutput(&output);
        ReportError(FormatText("%s while attempting to execute task %s.",
                               WinExecErrorMessage(unsigned(r)).c_str(), task.title.c_str()),
                    MB_ICONEXCLAMATION);
        return;
    }
    if (kept && !PublishRunOutput(&output, &outputError)) {
        DiscardRunOutput(&output);
        kept = false;
    }
    // Known as running before anything that may wait (a box, a log that
    // fails): the task may end meanwhile, and its end must find it.
    win16::ExecRecord record{};
    win16::ProcessIdentity process{};
    if (win16::FindExecRecord(reinterpret_cast<HINSTANCE>(r), &record)) win16::IdentifyProcess(record.pid, &process);
    Run &run = runs[r];
    run.title = title;
    run.started = SchedulerTime();
    run.serial = ++startSerial;
    run.output = kept ? FollowOutput(output.path, output.keep) : 0;
    latestStart[title] = run.serial;
    AddInstance(r);
    LastRun running{run.started, LastRun::Running, 0, process};
    RecordLastRun(title, running);
    if (!kept) ReportStateFailure(outputError);
    if (Logging) {
        if (lateDue >= 0)
            AppendLog(FormatText("Task `%s' started late: due %s.", title.c_str(), LocalMinuteText(lateDue).c_str()));
        else
            AppendLog(FormatText("Task `%s' successfully started.", title.c_str()));
    }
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

    // What its file holds now is the task's; a descendant that keeps the
    // file open is not waited for.
    TaskOutput output;
    std::string lastLine;
    if (FollowedOutput(run.output, &output)) lastLine = output.LastLine();
    if (latestStart[run.title] == run.serial) RecordLastRun(run.title, OutcomeOfStatus(run.started, status));
    FollowedRunEnded(run.output);
    std::string failure = FailureText(run.title, status, lastLine);
    if (!failure.empty())
        ReportError(failure, MB_ICONEXCLAMATION);
    else if (!completedByWindow && Logging)
        AppendLog(FormatText("Task `%s' completed.", run.title.c_str()));
}
