// What the scheduler keeps of its runs' outcomes in the state directory:
// each task's last start and how it ended, and the last scan (for the runs
// missed while no scheduler ran). A run is recorded as running with its
// process, so that whoever reads the record later can tell a run that still
// goes on from one whose process is gone unseen: that one's outcome is
// unknown, never a failure.
#include <signal.h>
#include <string.h>
#include <sys/wait.h>

#include <cstdlib>
#include <map>
#include <sstream>

#include "tikora.h"

namespace {

constexpr const char *kLastRunsFile = "last-runs";
constexpr const char *kLastScanFile = "last-scan";
// By LastRun::Outcome.
constexpr const char *kOutcomeWords[] = {"running", "ok", "failed", "signal", "unknown"};

// The last-runs file's lines: encoded title, start, outcome, and the exit
// status or signal of a failure, or the process (id and start time) of a
// run that was going on. A line a later version wrote, or damage, is
// passed over: that task shows "-".
std::map<std::string, LastRun> ParseLastRuns(const std::string &text) {
    std::map<std::string, LastRun> runs;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string name, kind;
        long long start = 0;
        LastRun run;
        if (!(fields >> name >> start >> kind)) continue;
        run.start = std::time_t(start);
        if (kind == "running") {
            run.outcome = LastRun::Running;
            // Written before processes were recorded: not known.
            long long pid = 0;
            unsigned long long started = 0;
            if (fields >> pid >> started && pid > 0) run.process = win16::ProcessIdentity{pid_t(pid), started};
        } else if (kind == "ok") {
            run.outcome = LastRun::Ok;
        } else if (kind == "failed" && (fields >> run.code)) {
            run.outcome = LastRun::Failed;
        } else if (kind == "signal" && (fields >> run.code)) {
            run.outcome = LastRun::Signal;
        } else if (kind == "unknown") {
            run.outcome = LastRun::Unknown;
        } else {
            continue;
        }
        std::string title;
        if (DecodeTitle(name, &title)) runs[title] = run;
    }
    return runs;
}

std::string FormatLastRuns(const std::map<std::string, LastRun> &runs) {
    std::string text;
    for (const auto &[title, r] : runs) {
        text += PercentEncode(title) + " " + std::to_string(static_cast<long long>(r.start)) + " " +
                kOutcomeWords[r.outcome];
        if (r.outcome == LastRun::Failed || r.outcome == LastRun::Signal) text += " " + std::to_string(r.code);
        if (r.outcome == LastRun::Running && r.process.pid > 0)
            text += " " + std::to_string(r.process.pid) + " " + std::to_string(r.process.startTime);
        text += "\n";
    }
    return text;
}

bool SameRun(const LastRun &a, const LastRun &b) {
    return a.start == b.start && a.outcome == b.outcome && a.code == b.code && a.process.pid == b.process.pid &&
           a.process.startTime == b.process.startTime;
}

}  // namespace

std::map<std::string, LastRun> ReadLastRuns() {
    std::string text;
    if (!ReadStateFile(kLastRunsFile, &text)) return {};
    return ParseLastRuns(text);
}

bool RecordLastRun(const std::string &title, const LastRun &run, const LastRun *onlyReplacing) {
    // Read again under the lock each time: the file is small, and the
    // record to replace may have changed meanwhile.
    bool replaced = false;
    UpdateStateFile(kLastRunsFile, [&](const std::string &text) {
        std::map<std::string, LastRun> runs = ParseLastRuns(text);
        auto found = runs.find(title);
        if (!onlyReplacing || (found != runs.end() && SameRun(found->second, *onlyReplacing))) {
            runs[title] = run;
            replaced = true;
        }
        return FormatLastRuns(runs);
    });
    return replaced;
}

bool RunGone(const LastRun &run) {
    return run.outcome == LastRun::Running && run.process.pid > 0 && !win16::ProcessRunning(run.process);
}

LastRun OutcomeOfStatus(std::time_t start, int waitStatus) {
    LastRun run;
    run.start = start;
    if (WIFSIGNALED(waitStatus)) {
        run.outcome = LastRun::Signal;
        run.code = WTERMSIG(waitStatus);
    } else if (WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) != 0) {
        run.outcome = LastRun::Failed;
        run.code = WEXITSTATUS(waitStatus);
    } else {
        run.outcome = LastRun::Ok;
    }
    return run;
}

std::string SignalName(int sig) {
    if (const char *name = sigabbrev_np(sig)) return name;
    if (sig >= SIGRTMIN && sig <= SIGRTMAX) return FormatText("RTMIN+%d", sig - SIGRTMIN);
    return FormatText("%d", sig);
}

std::string LocalMinuteText(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return FormatText("%04d-%02d-%02d %02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                      tm.tm_hour, tm.tm_min);
}

std::string LastRunText(const LastRun &run) {
    std::string when = LocalMinuteText(run.start);
    switch (run.outcome) {
    case LastRun::Running: return when + " running";
    case LastRun::Ok: return when + " ok";
    case LastRun::Failed: return when + FormatText(" failed (%d)", run.code);
    case LastRun::Signal: return when + " signal " + SignalName(run.code);
    case LastRun::Unknown: return when + " unknown";
    }
    return "-";
}

bool ReadLastScan(std::time_t *when) {
    std::string text;
    if (!ReadStateFile(kLastScanFile, &text)) return false;
    char *end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str()) return false;
    *when = std::time_t(v);
    return true;
}

void RecordLastScan(std::time_t when) {
    WriteStateFile(kLastScanFile, std::to_string(static_cast<long long>(when)) + "\n");
}
