// The activity log: one time-stamped line per entry, appended and closed
// again every time, so the viewer, printing, purging and other programs can
// read or delete the file between any two entries. Also how problems reach
// the user, as ErrorLevel asks.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "tikora.h"
#include "win16/notify.h"

namespace {

const char *const kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char *const kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Entries the file would not take (a full disk, a log that cannot be
// opened), oldest first, in the form they are written: they go ahead of the
// next entry once the file takes entries again. Bounded, so a log that stays
// unwritable for days cannot eat the memory; what does not fit is counted.
constexpr size_t kUnwrittenLimit = 1000;
std::deque<std::string> unwritten;
unsigned long droppedEntries = 0;
// A write failure has been reported and nothing has been written since:
// every entry of a full disk would otherwise report again, and the report
// is itself an entry.
bool writeFailureReported = false;

// Loud reports are shown one box at a time: one that comes while a box is
// up (its loop runs the scans and hears of tasks' ends) waits, in order,
// and is shown once the queue turns after that box has gone, so no box
// holds a scan. Each is logged when its box is gone.
struct WaitingReport {
    std::string text;  // the report
    UINT icon;         // its box's style
};
std::deque<WaitingReport> waitingReports;
bool reportBoxUp = false;  // a report's box waits for the user

// The box, then the entry, which carries the time the box went.
void ShowReport(const WaitingReport &report) {
    MessageBeep(0);
    reportBoxUp = true;
    MessageBox(nullptr, report.text.c_str(), kAppName, report.icon);
    reportBoxUp = false;
    if (Logging) AppendLog(report.text);
}

// The next waiting report is shown from the window's queue; without a
// window (nothing runs scans then) at once.
void ShowWaitingSoon() {
    if (waitingReports.empty()) return;
    if (MainWindow && PostMessage(MainWindow, WM_SHOWNEXTREPORT, 0, 0)) return;
    ShowNextReport();
}

// The log is a text file with CR LF line ends, also inside an entry.
std::string EntryLine(const std::string &text) {
    std::string entry = CurrentTimeText() + ": " + text + "\n";
    std::string out;
    out.reserve(entry.size() + 8);
    for (char c : entry) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

void Keep(std::string line) {
    if (unwritten.size() < kUnwrittenLimit)
        unwritten.push_back(std::move(line));
    else
        ++droppedEntries;
}

// Appends one whole line with one write where the system allows; 0, or the
// system's reason. Part of a line that did not fit is taken back, so the
// file holds whole entries only and the next one starts on a line of its
// own.
int WriteLine(int fd, const std::string &line) {
    off_t start = lseek(fd, 0, SEEK_END);
    size_t done = 0;
    while (done < line.size()) {
        ssize_t n = write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int err = n < 0 ? errno : EIO;
            if (done > 0 && start >= 0) ftruncate(fd, start);
            return err;
        }
        done += size_t(n);
    }
    return 0;
}

struct WriteResult {
    bool opened = false;   // the file could be opened for appending
    bool written = false;  // the new entry is in the file
    bool wroteAny = false; // something is in the file that was not before
    int error = 0;         // the system's reason for the first failure, or 0
};

// Writes the kept entries, the count of those that did not fit, then the
// new one, each as one line, stopping at the first failure.
WriteResult WriteEntries(const std::string &path, const std::string &line) {
    WriteResult result;
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        result.error = errno;
        return result;
    }
    result.opened = true;
    off_t start = lseek(fd, 0, SEEK_END);
    size_t keptDone = 0;
    bool droppedDone = droppedEntries == 0;
    int &err = result.error;
    while (keptDone < unwritten.size() && !(err = WriteLine(fd, unwritten[keptDone]))) ++keptDone;
    if (!err && !droppedDone) {
        err = WriteLine(fd, EntryLine(FormatText("%lu more log entries could not be written and are lost.",
                                                 droppedEntries)));
        droppedDone = !err;
    }
    if (!err) result.written = !(err = WriteLine(fd, line));
    // A failed close may have lost what the writes handed over: all of it is
    // taken back, to be written again.
    if (close(fd) != 0) {
        if (!err) err = errno;
        if (start >= 0 && truncate(path.c_str(), start) == 0) {
            keptDone = 0;
            droppedDone = droppedEntries == 0;
            result.written = false;
        }
    }
    result.wroteAny = keptDone > 0 || (droppedDone && droppedEntries > 0) || result.written;
    unwritten.erase(unwritten.begin(), unwritten.begin() + long(keptDone));
    if (droppedDone) droppedEntries = 0;
    return result;
}

}  // namespace

std::string CurrentTimeText() {
    std::time_t now = SchedulerTime();
    std::tm t{};
    localtime_r(&now, &t);
    // Like asctime, but the day of the month always has its leading zero,
    // and the names never follow the locale.
    return FormatText("%.3s %.3s %02d %02d:%02d:%02d %d", kDayNames[t.tm_wday % 7],
                      kMonthNames[t.tm_mon % 12], t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                      t.tm_year + 1900);
}

std::string ResolveLogPath() {
    if (LogFileName.find_first_of(":/\\") != std::string::npos) return LogFileName;
    char directory[4096] = {};
    GetWindowsDirectory(directory, sizeof directory);
    std::string path = directory;
    if (path.empty() || !IsSeparator(path.back())) path += '/';
    return path + LogFileName;
}

int AppendLog(const std::string &text) {
    std::string path = ResolveLogPath();
    std::string line = EntryLine(text);
    WriteResult result = WriteEntries(path, line);
    if (!result.written) Keep(line);
    if (result.wroteAny) {
        LogChanged = true;
        if (LogViewerWindow) InvalidateRect(LogViewerWindow, nullptr, FALSE);
    }
    if (!result.error) {
        writeFailureReported = false;
        return 1;
    }
    // Closing on a signal or at the session's end nobody may answer a box,
    // and waiting for one would keep the program from ending.
    if (win16::ClosingForSystem()) {
        std::string entry = line;
        std::erase(entry, '\r');
        std::fprintf(stderr, "Tikora: Not good. Couldn't %s your log file %s (%s); lost entry: %s",
                     result.opened ? "write" : "open", path.c_str(), std::strerror(result.error),
                     entry.c_str());
        return result.written;
    }
    if (!result.opened) {
        MessageBox(nullptr, "Not good. Couldn't open your log file.", kAppName, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    // Reported once until the log takes an entry again; the report's own
    // entry is kept with the others, so reporting cannot feed on itself.
    if (!writeFailureReported) {
        writeFailureReported = true;
        ReportError(FormatText("Not good. Couldn't write your log file (%s).", std::strerror(result.error)),
                    MB_ICONEXCLAMATION);
    }
    return result.written;
}

void ForgetUnwrittenLog() {
    unwritten.clear();
    droppedEntries = 0;
    writeFailureReported = false;
    waitingReports.clear();
}

void ShowNextReport() {
    if (reportBoxUp || waitingReports.empty()) return;
    WaitingReport report = std::move(waitingReports.front());
    waitingReports.pop_front();
    ShowReport(report);
    ShowWaitingSoon();
}

void LogWaitingReports() {
    while (!waitingReports.empty()) {
        if (Logging) AppendLog(waitingReports.front().text);
        waitingReports.pop_front();
    }
}

void ReportError(const std::string &text, UINT icon) {
    if (ErrorLevel == 0 || icon == MB_ICONHAND) {
        // Its entry is written when its box has gone. Behind a box that is
        // up, or behind reports already waiting for the queue to turn, it
        // waits too, and so it does when a scan is under way (a task that
        // failed to start, or one that ended as the next was started): the
        // scan goes on starting tasks, and the box comes after it.
        waitingReports.push_back({text, icon});
        if (waitingReports.size() > 1 || reportBoxUp) return;
        if (ScanBusy)
            ShowWaitingSoon();
        else
            ShowNextReport();
        return;
    }
    if (ErrorLevel == 1) {
        RaiseFlashFlag();
        // The desktop's notification server shows it too, where there is one.
        win16::NotifyDesktop(kAppName, kAppName, text.c_str());
    }
    if (Logging) AppendLog(text);
}
