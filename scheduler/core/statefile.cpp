// Where the scheduler keeps what it knows of its runs: the state directory,
// and in it one subdirectory per task file, so that schedulers of two
// Windows directories never read or overwrite each other's runs. Its files
// are replaced whole through the kernel's ReplaceFile under the file's
// lock, so a reader (which takes no lock) or a killed scheduler never meets
// half a file. Output can hold secrets: the directories are 0700 and every
// file is made 0600.
#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "tikora.h"

namespace {

constexpr size_t kLongestName = 200;  // far below the 255 bytes of a file name
// What an earlier version kept in the state directory itself.
constexpr const char *kEarlierFiles[] = {"last-runs", "last-scan"};
constexpr const char *kOutputSuffix = ".output";

// ASCII only, whatever the locale: the terminal options run before the
// toolkit sets the locale, the scheduler after, and both must name the
// same files.
bool SafeByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
}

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

// A name too long for a file name: a part of it and a hash of the whole,
// so that two names sharing a long start stay apart.
std::string Shortened(std::string name, const std::string &whole) {
    if (name.size() <= kLongestName) return name;
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : whole) hash = (hash ^ c) * 1099511628211ull;
    size_t keep = kLongestName - 17;
    // Not inside a %XX.
    if (name[keep - 1] == '%') keep -= 1;
    else if (name[keep - 2] == '%') keep -= 2;
    return name.substr(0, keep) + "~" + Hex(hash, 16);
}

// The text of a failure of the state directory, once until it works again.
bool stateFailureReported = false;

bool IsDirectory(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakePrivateDirectory(const std::string &dir, std::string *error) {
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        *error = "cannot create " + dir + ": " + strerror(errno);
        return false;
    }
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *error = dir + " is not a directory";
        return false;
    }
    if ((st.st_mode & 07777) != 0700 && chmod(dir.c_str(), 0700) != 0) {
        *error = "cannot make " + dir + " private: " + strerror(errno);
        return false;
    }
    return true;
}

bool IsOutputName(const std::string &name) {
    size_t suffix = strlen(kOutputSuffix);
    return name.size() > suffix && name[0] != '.' && name.compare(name.size() - suffix, suffix, kOutputSuffix) == 0;
}

// The names of the regular files in dir that pass the test.
std::vector<std::string> FilesIn(const std::string &dir, bool (*wanted)(const std::string &)) {
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    if (!d) return names;
    while (const dirent *e = readdir(d)) {
        struct stat st;
        if (wanted(e->d_name) && lstat((dir + "/" + e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            names.push_back(e->d_name);
    }
    closedir(d);
    return names;
}

// The files an earlier version kept in the state directory itself.
std::vector<std::string> EarlierFiles(const std::string &root) {
    return FilesIn(root, [](const std::string &name) {
        for (const char *file : kEarlierFiles)
            if (name == file) return true;
        return IsOutputName(name);
    });
}

// Moves them into a task file's directory; empty, or what went wrong.
std::string MoveEarlierFiles(const std::string &root, const std::string &dir) {
    struct stat st;
    for (const std::string &name : EarlierFiles(root)) {
        if (stat((dir + "/" + name).c_str(), &st) == 0) continue;
        if (rename((root + "/" + name).c_str(), (dir + "/" + name).c_str()) != 0)
            return "cannot move " + root + "/" + name + " to " + dir + ": " + strerror(errno);
    }
    return {};
}

}  // namespace

void ReportStateFailure(const std::string &why) {
    if (stateFailureReported) return;
    stateFailureReported = true;
    ReportError(FormatText("Cannot keep task outcomes: %s.", why.c_str()), MB_ICONEXCLAMATION);
}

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
    return Shortened(out, title);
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

std::string StateRoot() {
    const char *state = std::getenv("XDG_STATE_HOME");
    // XDG base directories: a relative XDG_STATE_HOME is to be ignored.
    if (state && state[0] == '/') return std::string(state) + "/tikora";
    const char *home = std::getenv("HOME");
    return std::string(home && *home ? home : "/") + "/.local/state/tikora";
}

std::string TaskFilePath() {
    // The Windows directory as the system resolves it, so that two ways of
    // naming one directory (a symbolic link, a relative WINDIR) share a state.
    std::string dir = win16::WindowsDirectoryName();
    char real[PATH_MAX];
    if (realpath(dir.c_str(), real)) dir = real;
    return (dir == "/" ? "" : dir) + "/" + kIniFile;
}

std::string StateName(const std::string &taskFile) {
    // The path as a readable name: its slashes become dashes, and a dash,
    // a percent sign and bytes that do not belong in a file name are %XX,
    // so that no two paths share a name.
    std::string out;
    for (size_t i = taskFile.rfind('/', 0) == 0 ? 1 : 0; i < taskFile.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(taskFile[i]);
        if (c == '/')
            out += '-';
        else if (c != '-' && SafeByte(c) && !(out.empty() && c == '.'))
            out += char(c);
        else
            out += "%" + Hex(c, 2);
    }
    return Shortened(out.empty() ? "%" : out, taskFile);
}

std::string StateDirectory() { return StateRoot() + "/" + StateName(TaskFilePath()); }

std::string ReadingStateDirectory() {
    // Until a scheduler of this task file has kept anything, what an
    // earlier version kept in the state directory itself is its.
    std::string dir = StateDirectory();
    return IsDirectory(dir) ? dir : StateRoot();
}

bool MakeStateDirectory(std::string *error) {
    std::string root = StateRoot();
    // Every missing parent, as mkdir -p; only the last two are ours to guard.
    for (size_t slash = 1; (slash = root.find('/', slash)) != std::string::npos; ++slash)
        if (mkdir(root.substr(0, slash).c_str(), 0755) != 0 && errno != EEXIST) {
            *error = "cannot create " + root.substr(0, slash) + ": " + strerror(errno);
            return false;
        }
    return MakePrivateDirectory(root, error) && MakePrivateDirectory(StateDirectory(), error);
}

bool ReadStateFile(const std::string &name, std::string *text) {
    std::string path = ReadingStateDirectory() + "/" + name, error;
    bool exists = false;
    struct stat st;
    return win16::ReadFileText(path, text, &exists, &st, &error) && exists;
}

bool UpdateStateFile(const std::string &name, const std::function<std::string(const std::string &)> &change) {
    std::string path = StateDirectory() + "/" + name, text, error;
    bool ok;
    {
        win16::FileLock lock;
        bool exists = false;
        struct stat st;
        ok = MakeStateDirectory(&error) && lock.Acquire(path, &error) &&
             win16::ReadFileText(path, &text, &exists, &st, &error) &&
             win16::ReplaceFile(path, change(exists ? text : std::string()), &error, 0600);
    }
    // Reported once the lock is let go: the report may wait in a box
    // whose loop records another run.
    if (!ok) ReportStateFailure(error);
    else stateFailureReported = false;
    return ok;
}

bool WriteStateFile(const std::string &name, std::string_view text) {
    return UpdateStateFile(name, [&](const std::string &) { return std::string(text); });
}

void MoveEarlierState() {
    std::string root = StateRoot();
    if (EarlierFiles(root).empty()) return;
    // One task file takes them, the first to find them: one that kept a
    // state of its own already does not.
    std::string error, dir = StateDirectory();
    {
        win16::FileLock lock;
        if (lock.Acquire(root + "/layout", &error) && !IsDirectory(dir) && MakeStateDirectory(&error))
            error = MoveEarlierFiles(root, dir);
    }
    if (!error.empty()) ReportStateFailure(error);
}

std::string OutputFileName(const std::string &title) { return EncodeTitle(title) + kOutputSuffix; }

std::string OutputPath(const std::string &title) { return ReadingStateDirectory() + "/" + OutputFileName(title); }

std::vector<std::string> StateOutputFiles() {
    std::string dir = ReadingStateDirectory();
    std::vector<std::string> paths;
    for (const std::string &name : FilesIn(dir, IsOutputName)) paths.push_back(dir + "/" + name);
    return paths;
}
