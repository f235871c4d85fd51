#include "support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "win16/x11.h"

extern char **environ;

namespace servertools_test {
namespace {

using namespace std::chrono_literals;

// Marker lines are posted by Received; kMarkerWParam lets IsMarker tell them apart from the
// messages a tool posts, and the lParam holds a running count.
constexpr unsigned kMarkerMessage = 0;  // WM_NULL: a stand-in only logs it
constexpr unsigned kMarkerWParam = 77777;

// Matches any marker whatever its count: the prefix holds the message and wParam followed by a
// space, so MessageLine(0, 77777, 3) matches.
bool IsMarker(const std::string &line) {
    const std::string prefix = std::to_string(kMarkerMessage) + " " + std::to_string(kMarkerWParam) + " ";
    return line.rfind(prefix, 0) == 0;
}

// The pointers point into the caller's strings, so those strings must outlive the result and must
// not be changed while it is in use; the trailing null ends argv and envp.
std::vector<char *> Pointers(std::vector<std::string> &strings) {
    std::vector<char *> p;
    for (auto &s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// Copies the environment unchanged unless noDisplay is set, in which case every entry beginning
// with "DISPLAY=" is dropped.
std::vector<std::string> Environment(bool noDisplay) {
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        std::string entry = *e;
        if (noDisplay && entry.rfind("DISPLAY=", 0) == 0) continue;
        env.push_back(entry);
    }
    return env;
}

// stdin is /dev/null and stdout and stderr go to run.stdout and run.stderr in dir, which each run
// overwrites. posix_spawn does not search PATH, so path must name the file. On a failed start or a
// timeout, err holds a note and status keeps RunResult's default. A tool ended by a signal also
// keeps the default status.
RunResult RunWith(const std::string &path, const std::string &argv0, const std::vector<std::string> &args,
                  const std::filesystem::path &dir, std::vector<std::string> env) {
    RunResult result;
    const std::string outPath = (dir / "run.stdout").string();
    const std::string errPath = (dir / "run.stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> argv{argv0};
    argv.insert(argv.end(), args.begin(), args.end());
    auto argp = Pointers(argv);
    auto envp = Pointers(env);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        result.err = "cannot start " + path;
        return result;
    }
    int status = 0;
    // After 20 seconds the tool is killed and reaped, so a hung tool never outlives the test.
    if (!WaitForExit(pid, 20s, &status)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        result.err = "timed out: " + path;
        return result;
    }
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    return result;
}

}  // namespace

// Runs with the current environment, or without DISPLAY when noDisplay is set, so the tool finds
// no display to open.
RunResult RunTool(const std::string &path, const std::string &argv0, const std::vector<std::string> &args,
                  const std::filesystem::path &dir, bool noDisplay) {
    return RunWith(path, argv0, args, dir, Environment(noDisplay));
}

// DISPLAY is first removed and then set to :9999; the tests expect no X server to answer on that
// display.
RunResult RunWithUnreachableDisplay(const std::string &path, const std::string &argv0,
                                    const std::vector<std::string> &args, const std::filesystem::path &dir) {
    std::vector<std::string> env = Environment(true);
    env.push_back("DISPLAY=:9999");
    return RunWith(path, argv0, args, dir, env);
}

// posix_spawnp searches PATH for argv[0]. stdin is /dev/null, while stdout and stderr are
// inherited. The result is -1 on failure, and the caller must reap the child with WaitForExit.
pid_t Spawn(const std::vector<std::string> &argvIn) {
    std::vector<std::string> argv = argvIn;
    auto argp = Pointers(argv);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, argp.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Polls waitpid with WNOHANG every 5 ms. A waitpid error also counts as ended and stores status 0,
// so a second wait on a pid that is already reaped answers true. A timeout answers false and
// leaves the process running.
bool WaitForExit(pid_t pid, std::chrono::milliseconds timeout, int *status) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int st = 0;
        pid_t r = waitpid(pid, &st, WNOHANG);
        if (r == pid || r < 0) {
            if (status) *status = st;
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(5ms);
    }
}

// Returns the whole file byte for byte; a file that cannot be opened yields an empty string.
std::string ReadFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Splits on any run of whitespace; empty or blank text gives no words.
std::vector<std::string> SplitWords(const std::string &text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

std::string MessageLine(unsigned msg, unsigned wParam, int lParam) {
    return std::to_string(msg) + " " + std::to_string(wParam) + " " + std::to_string(lParam);
}

StandIn::StandIn(const std::string &title, const std::filesystem::path &dir, const std::string &name,
                 const std::filesystem::path &logdir)
    : log_(dir / (name + ".log")) {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The write end becomes the child's stdout, and both original descriptors are closed in the
    // child so that only its stdout keeps the pipe open.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<std::string> argv{WBSRV_STANDIN_PATH, "--title", title, "--log", log_.string()};
    if (!logdir.empty()) {
        argv.push_back("--logdir");
        argv.push_back(logdir.string());
    }
    auto argp = Pointers(argv);
    int rc = posix_spawn(&pid_, WBSRV_STANDIN_PATH, &actions, nullptr, argp.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must be closed, otherwise read would never return 0 when
    // the child exits.
    close(fds[1]);
    if (rc != 0) {
        pid_ = -1;
        close(fds[0]);
        return;
    }
    std::string said;
    const auto end = std::chrono::steady_clock::now() + 10s;
    // Each poll waits up to 100 ms, so the 10-second deadline is checked even when nothing
    // arrives. End of file or a read error ends the wait early.
    while (said.find("ready\n") == std::string::npos && std::chrono::steady_clock::now() < end) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[64];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        said.append(buf, size_t(n));
    }
    close(fds[0]);
    ready_ = said.find("ready\n") != std::string::npos;
    if (!ready_) return;
    // The window is looked up only after "ready". If the process owns several top-level windows,
    // the last one in the list wins.
    for (uint32_t w : win16::x11::TopLevelWindows())
        if (win16::x11::WindowOwner(w) == pid_) window_ = w;
}

// Skipped once Ended has reaped the process. Otherwise it sends SIGTERM, allows 5 seconds and then
// sends SIGKILL.
StandIn::~StandIn() {
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGTERM);
        if (!WaitForExit(pid_, 5s)) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
}

// Rereads the whole log on every call, so lines are never lost between calls.
std::vector<std::string> StandIn::Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(log_));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> StandIn::Received() {
    const std::string marker = MessageLine(kMarkerMessage, kMarkerWParam, ++markers_);
    if (!win16::x11::PostToWindow(window_, kMarkerMessage, kMarkerWParam, markers_))
        return {"(marker could not be posted)"};
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < end) {
        std::vector<std::string> lines = Lines();
        std::vector<std::string> before;
        for (const std::string &l : lines) {
            if (l == marker) return before;
            if (!IsMarker(l)) before.push_back(l);
        }
        std::this_thread::sleep_for(5ms);
    }
    return {"(marker never arrived)"};
}

// The result is remembered, so a later call and the destructor do not wait on or signal a pid that
// is already reaped. A StandIn that never started answers false.
bool StandIn::Ended(std::chrono::milliseconds timeout) {
    if (reaped_) return true;
    if (pid_ <= 0) return false;
    reaped_ = WaitForExit(pid_, timeout);
    return reaped_;
}

// stdout goes to host.stdout and stderr to err_, which WaitForText and Err read back. A failed
// start leaves pid_ at -1.
Host::Host(const std::vector<std::string> &argvIn, const std::filesystem::path &dir) : err_(dir / "host.stderr") {
    std::vector<std::string> argv = argvIn;
    auto argp = Pointers(argv);
    const std::string outPath = (dir / "host.stdout").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawnp(&pid_, argv[0].c_str(), &actions, nullptr, argp.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
}

// Allows 20 seconds after SIGTERM before SIGKILL, longer than StandIn allows.
Host::~Host() {
    if (pid_ <= 0 || reaped_) return;
    kill(pid_, SIGTERM);
    if (!WaitForExit(pid_, 20s)) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

// Both the owner and the exact title must match. The list is checked every 10 ms until the
// timeout, and the result is 0 if no window matched.
uint32_t Host::WaitForWindow(const std::string &title, std::chrono::milliseconds timeout) {
    uint32_t found = 0;
    WaitUntil(
        [&] {
            for (uint32_t w : win16::x11::TopLevelWindows())
                if (win16::x11::WindowOwner(w) == pid_ && win16::x11::WindowTitle(w) == title) found = w;
            return found != 0;
        },
        timeout);
    return found;
}

// True if any top-level window is owned by the host, whatever its title.
bool Host::HasWindow() const {
    for (uint32_t w : win16::x11::TopLevelWindows())
        if (win16::x11::WindowOwner(w) == pid_) return true;
    return false;
}

// Counts every occurrence in the whole stderr file, so count = 2 waits for the text to appear a
// second time.
bool Host::WaitForText(const std::string &text, std::chrono::milliseconds timeout, int count) {
    return WaitUntil([&] { return Count(ReadFile(err_), text) >= count; }, timeout);
}

std::string Host::Err() const { return Unstamped(ReadFile(err_)); }

// Only lines longer than 20 characters with '-', '-', ' ', ':', ':', ' ' at positions 4, 7, 10,
// 13, 16 and 19 lose their first 19 characters for "T". Every output line ends in "\n", even when
// the input's last line did not.
std::string Unstamped(const std::string &text) {
    std::istringstream in(text);
    std::string out;
    // "2026-12-16 20:18:49 wbsrv-host: ..." -> "T wbsrv-host: ..."
    for (std::string line; std::getline(in, line);) {
        bool stamped = line.size() > 20 && line[4] == '-' && line[7] == '-' && line[10] == ' ' && line[13] == ':' &&
                       line[16] == ':' && line[19] == ' ';
        out += (stamped ? "T" + line.substr(19) : line) + "\n";
    }
    return out;
}

// Answers -1 if the host never started, was already reaped, did not exit in time or was ended by a
// signal. reaped_ stops the destructor from signalling the pid again.
int Host::WaitForStatus(std::chrono::milliseconds timeout) {
    if (pid_ <= 0 || reaped_) return -1;
    int status = 0;
    if (!WaitForExit(pid_, timeout, &status)) return -1;
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One line per top-level window: its id in hex, its title in quotes and its owning pid.
std::string DescribeWindows() {
    std::string out;
    for (uint32_t w : win16::x11::TopLevelWindows()) {
        char id[16];
        std::snprintf(id, sizeof id, "0x%x", w);
        out += std::string(id) + " '" + win16::x11::WindowTitle(w) + "' owner " +
               std::to_string(win16::x11::WindowOwner(w)) + "\n";
    }
    return out;
}

// The next search starts one character after the last match, so matches may overlap: Count("aaa",
// "aa") is 2. Empty text counts 0.
int Count(const std::string &haystack, const std::string &text) {
    int n = 0;
    for (size_t at = haystack.find(text); !text.empty() && at != std::string::npos; at = haystack.find(text, at + 1))
        ++n;
    return n;
}

// The condition is tested before the deadline, so a zero timeout still tests it once.
bool WaitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(10ms);
    }
}


// Skips empty lines and lines starting with '#', then splits on '|' and trims spaces and tabs from
// each field. A trailing '|' adds no empty field, so "a|b|" gives two fields. A line of blanks
// gives one empty field. The raw line is kept for error messages.
std::vector<TableRow> ReadTable(const std::filesystem::path &file) {
    auto trim = [](const std::string &s) {
        size_t b = s.find_first_not_of(" \t");
        size_t e = s.find_last_not_of(" \t");
        return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    };
    std::vector<TableRow> rows;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        TableRow row{{}, line};
        std::istringstream fields(line);
        for (std::string part; std::getline(fields, part, '|');) row.fields.push_back(trim(part));
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace servertools_test
