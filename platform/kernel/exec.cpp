// WinExec: a command line becomes a started program, or a code below 32
// that says truthfully why not.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

#include "commandline.h"
#include "instances.h"
#include "searchpath.h"
#include "win16/kernel.h"

extern char **environ;

namespace win16::kernel {

namespace {

// The classic codes this layer answers, and its own from 19 on.
enum ExecCode : unsigned {
    kOutOfMemory = 8,
    kFileNotFound = 2,
    kPathNotFound = 3,
    kNotExecutable = 11,
    kPermissionDenied = 19,
    kTooManyProcesses = 20,
    kInterpreterMissing = 21,
    kProgramBusy = 22,
    kTooManyLinks = 23,
    kNameTooLong = 24,
    kTooManyFiles = 25,
    kArgumentsTooLong = 26,
    kUnbalancedQuote = 27,
    kNoFreeHandle = 28,
    kCouldNotStart = 31,
};

const char *const kOwnCodeText[] = {
    "Permission denied",                          // 19
    "Too many processes",                         // 20
    "The program's interpreter was not found",    // 21
    "The program file is busy being written",     // 22
    "Too many symbolic links in the program path",// 23
    "The program name is too long",               // 24
    "Too many open files",                        // 25
    "The argument list is too long",              // 26
    nullptr,                                      // 27: the command line's own text
    "Too many started programs are still running",// 28
    "Could not start program",                    // 29
    "Could not start program",                    // 30
    "Could not start program",                    // 31
};

HINSTANCE Code(unsigned code) { return reinterpret_cast<HINSTANCE>(UINT_PTR(code)); }

// Why a named file could not be used: errno of stat or exec.
unsigned CodeOfErrno(int err) {
    switch (err) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR: return kPathNotFound;
    case EACCES:
    case EPERM: return kPermissionDenied;
    case ENOEXEC:
    case EISDIR:
    case ELIBBAD: return kNotExecutable;
    case ENOMEM: return kOutOfMemory;
    case EAGAIN: return kTooManyProcesses;
    case ETXTBSY: return kProgramBusy;
    case ELOOP: return kTooManyLinks;
    case ENAMETOOLONG: return kNameTooLong;
    case EMFILE:
    case ENFILE: return kTooManyFiles;
    case E2BIG: return kArgumentsTooLong;
    default: return kCouldNotStart;
    }
}

// The file a path names must be a file the caller may run.
unsigned CheckProgram(const std::string &path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        int err = errno;
        if (err == ENOENT) {
            size_t slash = path.rfind('/');
            std::string dir = slash == 0 ? "/" : path.substr(0, slash);
            struct stat dst;
            if (slash != std::string::npos && stat(dir.c_str(), &dst) != 0) return kPathNotFound;
        }
        return CodeOfErrno(err);
    }
    if (!S_ISREG(st.st_mode)) return kNotExecutable;
    if (access(path.c_str(), X_OK) != 0) return kPermissionDenied;
    return 0;
}

// The shell's lookup: a word with a slash is a path, any other word is
// looked for in each PATH directory; a file found there that may not be run
// is passed over, as the shell does, but is what the failure reports.
unsigned FindProgram(const std::string &word, std::string *path) {
    if (word.find('/') != std::string::npos) {
        *path = word;
        return CheckProgram(word);
    }
    std::vector<std::string> dirs = PathDirectories();
    if (getenv("PATH") == nullptr) {
        char buf[1024];
        size_t n = confstr(_CS_PATH, buf, sizeof buf);
        std::string all = n > 0 && n <= sizeof buf ? buf : "/bin:/usr/bin";
        for (size_t start = 0;;) {
            size_t colon = all.find(':', start);
            dirs.push_back(all.substr(start, colon - start));
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
    }
    unsigned result = kFileNotFound;
    for (const std::string &dir : dirs) {
        std::string candidate = JoinPath(dir, word);
        struct stat st;
        if (stat(candidate.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        unsigned code = CheckProgram(candidate);
        if (code == 0) {
            *path = candidate;
            return 0;
        }
        if (result == kFileNotFound) result = code;
    }
    return result;
}

// Starts path with argv; 0 and the pid, or the errno that exec met. glibc
// starts the child with CLONE_VFORK and hands back exec's own error. An
// output descriptor of 0 or more becomes the program's stdout and stderr.
int Spawn(const std::string &path, const std::vector<std::string> &words, int output, pid_t *pid) {
    std::vector<char *> argv;
    for (const std::string &w : words) argv.push_back(const_cast<char *>(w.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // Nothing of the layer's own terminal reading or signal handling may
    // reach the program; it leads its own process group so that its
    // descendants can be told apart from everyone else's.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (output >= 0) {
        posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO);
    }
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    int err = posix_spawn(pid, path.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return err;
}

}  // namespace

}  // namespace win16::kernel

using namespace win16::kernel;

namespace {

// WinExec's work; output -1: the program shares this process's streams.
HINSTANCE StartProgram(LPCSTR commandLine, UINT show, int output) {
    std::vector<std::string> words;
    switch (SplitCommandLine(commandLine ? commandLine : "", &words)) {
    case CommandLineError::None: break;
    case CommandLineError::Empty: return Code(kFileNotFound);
    case CommandLineError::UnbalancedQuote: return Code(kUnbalancedQuote);
    }
    std::string path;
    if (unsigned code = FindProgram(words[0], &path); code != 0) return Code(code);

    static std::mutex startMutex;  // one handle per start, even from two threads
    std::lock_guard lock(startMutex);
    WatchChildren();
    HINSTANCE instance = NextInstanceHandle();
    if (instance == nullptr) return Code(kNoFreeHandle);
    pid_t pid = 0;
    int err = Spawn(path, words, output, &pid);
    if (err != 0) {
        // The program was there a moment ago, so a missing file now is its
        // interpreter or loader (or the program vanished in between).
        if (err == ENOENT && access(path.c_str(), F_OK) == 0) return Code(kInterpreterMissing);
        return Code(CodeOfErrno(err));
    }
    AddInstance(instance, pid, show);
    return instance;
}

}  // namespace

HINSTANCE WinExec(LPCSTR commandLine, UINT show) { return StartProgram(commandLine, show, -1); }

HINSTANCE win16::ExecWithOutput(LPCSTR commandLine, UINT show, int output) {
    if (output < 0) return Code(kCouldNotStart);
    return StartProgram(commandLine, show, output);
}

bool win16::CommandLineWords(LPCSTR line, std::vector<std::string> *words) {
    if (SplitCommandLine(line ? line : "", words) == CommandLineError::None) return true;
    words->clear();
    return false;
}

bool win16::CommandLineProgram(std::string_view line, std::string *program) {
    return FirstCommandWord(line, program) == CommandLineError::None;
}

const char *win16::WinExecErrorText(unsigned code) {
    if (code < 19 || code > 31) return "";
    if (code == kUnbalancedQuote) return CommandLineErrorText(CommandLineError::UnbalancedQuote);
    return kOwnCodeText[code - 19];
}
