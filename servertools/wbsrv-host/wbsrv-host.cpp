// wbsrv-host: runs a Web server as its child and gives it the window the
// server tools look for. rollfile's WM_CYCLELOGS cycles the named logs and
// tells the server to reopen them; haltweb's WM_CLOSE stops the server. One
// loop waits on the window's connection and on the signals, so the window
// answers while the server runs and the server is reaped as soon as it ends.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "logcycle.h"
#include "options.h"
#include "server.h"
#include "win16/x11.h"

namespace wbsrv_host {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kProgram[] = "wbsrv-host";
constexpr unsigned kWmCycleLogs = 0x40D;
constexpr unsigned kCycleAccessLog = 1;
constexpr unsigned kCycleErrorLog = 2;
constexpr int kUsageStatus = 2;
constexpr int kNoDisplayStatus = 1;
constexpr int kNotFoundStatus = 127;  // as shells answer for a missing program
constexpr int kCannotRunStatus = 126;

// One line on standard error, stamped with the local time.
void Report(const std::string &text) {
    char stamp[32] = "";
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local)) std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::fprintf(stderr, "%s %s: %s\n", stamp, kProgram, text.c_str());
    std::fflush(stderr);
}

// "10", "0.5": a timeout in seconds as the command line gave it.
std::string Seconds(int ms) {
    std::string text = std::to_string(ms / 1000);
    if (int rest = ms % 1000) {
        char fraction[8];
        std::snprintf(fraction, sizeof fraction, ".%03d", rest);
        text += fraction;
        while (text.back() == '0') text.pop_back();
    }
    return text;
}

class Host {
    enum class Stage { Running, Asked, Terminated, Killed };

public:
    explicit Host(const HostOptions &o) : o_(o) {}

    int Run(int signals) {
        int error = 0;
        pid_ = StartServer(o_.command, o_.stopSignal, &error);
        if (pid_ < 0) {
            Report("cannot start " + o_.command[0] + ": " + std::strerror(error));
            win16::x11::CloseMessageWindow();
            return error == ENOENT ? kNotFoundStatus : kCannotRunStatus;
        }
        char window[32];
        std::snprintf(window, sizeof window, "0x%x", win16::x11::MessageWindow());
        Report("started " + o_.command[0] + " as process " + std::to_string(pid_) + "; window " + window +
               " \"" + o_.title + "\"");
        int displayFd = windowFd_;
        while (!ended_) {
            pollfd fds[2] = {{signals, POLLIN, 0}, {displayFd, POLLIN, 0}};
            const int count = displayFd >= 0 ? 2 : 1;
            if (poll(fds, nfds_t(count), WaitMs()) < 0 && errno != EINTR) {
                Report(std::string("poll failed: ") + std::strerror(errno));
                break;
            }
            if (fds[0].revents & POLLIN) ReadSignals(signals);
            // Also when the descriptor is quiet: events can wait in xcb's queue.
            if (displayFd >= 0 && !ended_) {
                bool gone = false;
                for (const auto &m : win16::x11::TakePostedMessages(&gone)) Handle(m);
                if (gone) {
                    displayFd = -1;
                    Stop("the display went away");
                }
            }
            Escalate();
        }
        win16::x11::CloseMessageWindow();
        if (!ended_) {
            // Leaving without the server's end: nothing could reach it any more.
            kill(-pid_, SIGKILL);
            while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
            }
            return 1;
        }
        Report("process " + std::to_string(pid_) + " " + DescribeEnd(status_));
        return ShellStatus(status_);
    }

    void SetWindowFd(int fd) { windowFd_ = fd; }

private:
    void ReadSignals(int fd) {
        signalfd_siginfo info;
        while (read(fd, &info, sizeof info) == ssize_t(sizeof info)) {
            if (int(info.ssi_signo) == SIGCHLD) {
                Reap();
            } else {
                Stop(std::string("SIG") + SignalName(int(info.ssi_signo)) + " received");
            }
        }
        Reap();
    }

    // The server's end, seen before it is collected: while it is unreaped its
    // process group cannot be taken by another, so whatever it left running
    // in the group (workers, a helper) is stopped with it.
    void Reap() {
        if (ended_) return;
        siginfo_t info{};
        if (waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != pid_) return;
        kill(-pid_, SIGKILL);
        int st = 0;
        if (waitpid(pid_, &st, 0) == pid_) {
            ended_ = true;
            status_ = st;
        }
    }

    void Handle(const win16::x11::PostedMessage &m) {
        if (m.msg == WM_CLOSE) {
            Stop("WM_CLOSE received");
        } else if (m.msg == kWmCycleLogs) {
            Cycle(unsigned(m.wParam));
        } else {
            char text[64];
            std::snprintf(text, sizeof text, "message 0x%x ignored", m.msg);
            Report(text);
        }
    }

    void Cycle(unsigned bits) {
        if ((bits & (kCycleAccessLog | kCycleErrorLog)) == 0) {
            Report("WM_CYCLELOGS " + std::to_string(bits) + ": no log asked for, nothing to do");
            return;
        }
        bool moved = false;
        struct Wanted {
            unsigned bit;
            const std::string &file;
            const char *what;
            const char *option;
        };
        const Wanted logs[] = {{kCycleAccessLog, o_.accessLog, "access log", "--access-log"},
                               {kCycleErrorLog, o_.errorLog, "error log", "--error-log"}};
        for (const Wanted &w : logs) {
            if (!(bits & w.bit)) continue;
            if (w.file.empty()) {
                Report(std::string("the ") + w.what + " is not cycled: no " + w.option + " was given");
                continue;
            }
            CycleOutcome outcome = CycleLog(w.file, o_.keep);
            for (const std::string &line : outcome.lines) Report(line);
            moved = moved || outcome.cycled;
        }
        if (moved) Signal(o_.reopenSignal, "to reopen its logs");
    }

    void Signal(int sig, const std::string &why) {
        if (ended_) return;
        std::string what = "sent " + SignalName(sig) + " to process " + std::to_string(pid_) + " " + why;
        if (kill(pid_, sig) != 0) what = "could not send " + SignalName(sig) + ": " + std::strerror(errno);
        Report(what);
    }

    void Stop(const std::string &cause) {
        if (stage_ != Stage::Running) {
            Report(cause + "; already stopping");
            return;
        }
        Report(cause + "; stopping the server");
        Next(Stage::Asked, o_.stopSignal, "to stop");
    }

    // Asked (stop signal) -> Terminated (TERM) -> Killed (KILL), each after
    // the timeout; a step whose signal was already sent is skipped.
    void Escalate() {
        if (ended_ || stage_ == Stage::Running || stage_ == Stage::Killed || Clock::now() < deadline_) return;
        const std::string late = "still running " + Seconds(o_.stopTimeoutMs) + " s later";
        if (stage_ == Stage::Asked && o_.stopSignal != SIGTERM && o_.stopSignal != SIGKILL)
            Next(Stage::Terminated, SIGTERM, "(" + late + ")");
        else
            Next(Stage::Killed, SIGKILL, "(" + late + ")");
    }

    void Next(Stage next, int sig, const std::string &why) {
        stage_ = sig == SIGKILL ? Stage::Killed : next;
        deadline_ = Clock::now() + std::chrono::milliseconds(o_.stopTimeoutMs);
        Signal(sig, why);
    }

    int WaitMs() const {
        if (stage_ == Stage::Running || stage_ == Stage::Killed) return -1;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
        return left < 0 ? 0 : int(left) + 1;
    }

    const HostOptions &o_;
    int windowFd_ = -1;
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = 0;
    Stage stage_ = Stage::Running;
    Clock::time_point deadline_{};
};

}  // namespace
}  // namespace wbsrv_host

int main(int argc, char **argv) {
    using namespace wbsrv_host;
    ParsedOptions parsed = ParseHostOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (parsed.error != OptionError::None) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram,
                     OptionErrorMessage(parsed.error, parsed.subject).c_str(), kProgram);
        return kUsageStatus;
    }
    if (parsed.options.help) {
        std::fputs(UsageText(), stdout);
        return 0;
    }
    // The signals are read from a descriptor, so the loop never misses one
    // between two looks.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGCHLD);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    int signals = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (signals < 0) {
        Report(std::string("cannot watch signals: ") + std::strerror(errno));
        return 1;
    }
    // No window, no way to reach the server: refuse before starting it.
    int windowFd = win16::x11::OpenMessageWindow(parsed.options.title, kProgram);
    if (windowFd < 0) {
        const char *display = std::getenv("DISPLAY");
        Report(std::string("cannot open a window: no X display") +
               (display && *display ? std::string(" at '") + display + "'" : " (DISPLAY is not set)") +
               "; the server was not started");
        return kNoDisplayStatus;
    }
    Host host(parsed.options);
    host.SetWindowFd(windowFd);
    return host.Run(signals);
}
