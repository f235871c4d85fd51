// The activity log: one time-stamped line per entry, appended and closed
// again every time, so the viewer, printing, purging and other programs can
// read or delete the file between any two entries. Also how problems reach
// the user, as ErrorLevel asks.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tikora.h"
#include "win16/notify.h"

namespace {

const char *const kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char *const kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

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
    std::string entry = CurrentTimeText() + ": " + text + "\n";
    FILE *file = std::fopen(path.c_str(), "ab");
    if (!file) {
        // Closing on a signal or at the session's end nobody may answer a
        // box, and waiting for one would keep the program from ending.
        if (win16::ClosingForSystem()) {
            std::fprintf(stderr, "Tikora: Not good. Couldn't open your log file %s (%s); lost entry: %s",
                         path.c_str(), std::strerror(errno), entry.c_str());
            return 0;
        }
        MessageBox(nullptr, "Not good. Couldn't open your log file.", kAppName,
                   MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    // The log is a text file with CR LF line ends, also inside an entry.
    std::string out;
    out.reserve(entry.size() + 8);
    for (char c : entry) {
        if (c == '\n') out += '\r';
        out += c;
    }
    std::fwrite(out.data(), 1, out.size(), file);
    std::fclose(file);
    LogChanged = true;
    if (LogViewerWindow) InvalidateRect(LogViewerWindow, nullptr, FALSE);
    return 1;
}

void ReportError(const std::string &text, UINT icon) {
    if (ErrorLevel == 0 || icon == MB_ICONHAND) {
        MessageBeep(0);
        MessageBox(nullptr, text.c_str(), kAppName, icon);
    } else if (ErrorLevel == 1) {
        FlashFlag = 1;
        // The desktop's notification server shows it too, where there is one.
        win16::NotifyDesktop(kAppName, kAppName, text.c_str());
    }
    if (Logging) AppendLog(text);
}
