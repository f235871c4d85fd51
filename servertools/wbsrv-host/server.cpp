#include "server.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "options.h"

extern char **environ;

namespace wbsrv_host {

pid_t StartServer(const std::vector<std::string> &argv, int *error) {
    std::vector<std::string> words = argv;
    std::vector<char *> pointers;
    for (std::string &w : words) pointers.push_back(w.data());
    pointers.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, pointers[0], nullptr, &attr, pointers.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        *error = rc;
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
