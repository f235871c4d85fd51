// What the scheduler keeps of its runs in the state directory: each task's
// last start and outcome, each task's last output, and the last scan (for
// the runs missed while no scheduler ran). Output can hold secrets, so the
// directory is 0700 and every file 0600, whatever the umask. Each file is
// replaced whole through a temporary name, so a reader or a killed
// scheduler never meets half a file.
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <sstream>

#include "tikora.h"

namespace {

constexpr const char *kLastRunsFile = "last-runs";
constexpr const char *kLastScanFile = "last-scan";
constexpr const char *kOutputSuffix = ".output";
constexpr size_t kLongestName = 200;  // far below the 255 bytes of a file name

bool SafeByte(unsigned char c) { return std::isalnum(c) || c == '-' || c == '_' || c == '.'; }

std::string Hex(uint64_t v, int digits) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out(size_t(digits), '0');
    for (int i = digits - 1; i >= 0; --i, v >>= 4) out[size_t(i)] = kDigits[v & 15];
    return out;
}

int Digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The text of a failure of the state directory, once until it works again.
bool stateFailureReported = false;

void ReportStateFailure(const std::string &what, int err) {
    if (stateFailureReported) return;
    stateFailureReported = true;
    ReportError(FormatText("Cannot keep task outcomes: %s: %s.", what.c_str(), strerror(err)),
                MB_ICONEXCLAMATION);
}

bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(size_t(n));
    }
    return true;
}

// The last-runs file's lines: encoded title, start, outcome and its code.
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
        } else if (kind == "ok") {
            run.outcome = LastRun::Ok;
        } else if (kind == "failed" && (fields >> run.code)) {
            run.outcome = LastRun::Failed;
        } else if (kind == "signal" && (fields >> run.code)) {
            run.outcome = LastRun::Signal;
        } else {
            continue;  // a line a later version wrote, or damage: that task shows "-"
        }
        std::string title;
        if (DecodeTitle(name, &title)) runs[title] = run;
    }
    return runs;
}

bool ReadText(const std::string &path, std::string *text) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[65536];
    text->clear();
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text->append(buf, size_t(n));
    }
    close(fd);
    return true;
}

}  // namespace

std::string PercentEncode(const std::string &title) {
    std::string out;
    for (size_t i = 0; i < title.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(title[i]);
        // A leading dot would hide the file and "." or ".." would name a directory.
        if (SafeByte(c) && !(i == 0 && c == '.'))
            out += char(c);
        else
            out += "%" + Hex(c, 2);
    }
    return out;
}

std::string EncodeTitle(const std::string &title) {
    std::string out = PercentEncode(title);
    if (out.empty()) return "%";  // no task has an empty title; keep the name non-empty all the same
    if (out.size() > kLongestName) {
        // Too long for a file name: a part of it and a hash of the whole.
        uint64_t hash = 14695981039346656037ull;
        for (unsigned char c : title) hash = (hash ^ c) * 1099511628211ull;
        size_t keep = kLongestName - 17;
        // Not inside a %XX.
        if (out[keep - 1] == '%') keep -= 1;
        else if (out[keep - 2] == '%') keep -= 2;
        out = out.substr(0, keep) + "~" + Hex(hash, 16);
    }
    return out;
}

bool DecodeTitle(const std::string &name, std::string *title) {
    title->clear();
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '%') {
            *title += name[i];
            continue;
        }
        int hi = i + 1 < name.size() ? Digit(name[i + 1]) : -1;
        int lo = i + 2 < name.size() ? Digit(name[i + 2]) : -1;
        if (hi < 0 || lo < 0) return false;
        *title += char(hi * 16 + lo);
        i += 2;
    }
    return true;
}

std::string StateDirectory() {
    const char *state = std::getenv("XDG_STATE_HOME");
    // XDG base directories: a relative XDG_STATE_HOME is to be ignored.
    if (state && state[0] == '/') return std::string(state) + "/tikora";
    const char *home = std::getenv("HOME");
    return std::string(home && *home ? home : "/") + "/.local/state/tikora";
}

bool MakeStateDirectory() {
    std::string dir = StateDirectory();
    // Every missing parent, as mkdir -p; only the last one is ours to guard.
    for (size_t slash = 1; (slash = dir.find('/', slash)) != std::string::npos; ++slash)
        if (mkdir(dir.substr(0, slash).c_str(), 0755) != 0 && errno != EEXIST) {
            ReportStateFailure("cannot create " + dir.substr(0, slash), errno);
            return false;
        }
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        ReportStateFailure("cannot create " + dir, errno);
        return false;
    }
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        ReportStateFailure(dir + " is not a directory", errno ? errno : ENOTDIR);
        return false;
    }
    if ((st.st_mode & 07777) != 0700 && chmod(dir.c_str(), 0700) != 0) {
        ReportStateFailure("cannot make " + dir + " private", errno);
        return false;
    }
    return true;
}

bool WriteStateFile(const std::string &name, std::string_view text) {
    if (!MakeStateDirectory()) return false;
    std::string path = StateDirectory() + "/" + name;
    std::string temp = StateDirectory() + "/." + name + ".new-" + std::to_string(getpid());
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        ReportStateFailure("cannot write " + temp, errno);
        return false;
    }
    bool ok = fchmod(fd, 0600) == 0 && WriteAll(fd, text);
    int err = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        unlink(temp.c_str());
        ReportStateFailure("cannot write " + path, err);
        return false;
    }
    stateFailureReported = false;
    return true;
}

std::string OutputPath(const std::string &title) {
    return StateDirectory() + "/" + EncodeTitle(title) + kOutputSuffix;
}

bool SaveOutput(const std::string &title, std::string_view text) {
    return WriteStateFile(EncodeTitle(title) + kOutputSuffix, text);
}

std::map<std::string, LastRun> ReadLastRuns() {
    std::string text;
    if (!ReadText(StateDirectory() + "/" + kLastRunsFile, &text)) return {};
    return ParseLastRuns(text);
}

void RecordLastRun(const std::string &title, const LastRun &run) {
    // Read again each time: the file is small, and another scheduler (of
    // another task file) may have written it meanwhile.
    std::map<std::string, LastRun> runs = ReadLastRuns();
    runs[title] = run;
    std::string text;
    for (const auto &[name, r] : runs) {
        static const char *const kKinds[] = {"running", "ok", "failed", "signal"};
        text += PercentEncode(name) + " " + std::to_string(static_cast<long long>(r.start)) + " " +
                kKinds[r.outcome];
        if (r.outcome == LastRun::Failed || r.outcome == LastRun::Signal) text += " " + std::to_string(r.code);
        text += "\n";
    }
    WriteStateFile(kLastRunsFile, text);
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
    }
    return "-";
}

bool ReadLastScan(std::time_t *when) {
    std::string text;
    if (!ReadText(StateDirectory() + "/" + kLastScanFile, &text)) return false;
    char *end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str()) return false;
    *when = std::time_t(v);
    return true;
}

void RecordLastScan(std::time_t when) {
    WriteStateFile(kLastScanFile, std::to_string(static_cast<long long>(when)) + "\n");
}
