#include "server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "options.h"

namespace wbsrv_host {
namespace {

constexpr int kChildFailed = 127;  // the child's status when it could not become the server

// The child's side, between fork and exec: only calls that are safe there.
[[noreturn]] void BecomeServer(char *const *argv, int deathSignal, pid_t host, int report) {
    sigset_t none;
    sigemptyset(&none);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &dfl, nullptr);
    int error = 0;
    if (setpgid(0, 0) != 0 || prctl(PR_SET_PDEATHSIG, deathSignal) != 0) {
        error = errno;
    } else if (getppid() != host) {
        // The host went before the request took hold: nobody would stop us.
        _exit(kChildFailed);
    } else {
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execvp(argv[0], argv);
        error = errno;
    }
    while (write(report, &error, sizeof error) < 0 && errno == EINTR) {
    }
    _exit(kChildFailed);
}

}  // namespace

pid_t StartServer(const std::vector<std::string> &argv, int deathSignal, int *error) {
    std::vector<std::string> words = argv;
    std::vector<char *> pointers;
    for (std::string &w : words) pointers.push_back(w.data());
    pointers.push_back(nullptr);

    // The child writes why it could not exec on a pipe that exec closes.
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        *error = errno;
        return -1;
    }
    const pid_t host = getpid();
    pid_t pid = fork();
    if (pid == 0) BecomeServer(pointers.data(), deathSignal, host, pipeFds[1]);
    int forkError = errno;
    close(pipeFds[1]);
    if (pid < 0) {
        close(pipeFds[0]);
        *error = forkError;
        return -1;
    }
    int childError = 0;
    ssize_t got;
    while ((got = read(pipeFds[0], &childError, sizeof childError)) < 0 && errno == EINTR) {
    }
    close(pipeFds[0]);
    if (got == ssize_t(sizeof childError)) {
        waitpid(pid, nullptr, 0);
        *error = childError;
        return -1;
    }
    return pid;
}

int ShellStatus(int waitStatus) {
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return 1;
}

std::string DescribeEnd(int waitStatus) {
    if (WIFSIGNALED(waitStatus)) return "was ended by signal " + SignalName(WTERMSIG(waitStatus));
    return "exited with status " + std::to_string(ShellStatus(waitStatus));
}

}  // namespace wbsrv_host
