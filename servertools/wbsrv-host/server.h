// The Web server as wbsrv-host's child process.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace wbsrv_host {

// Starts argv[0] (looked up in PATH when it has no '/') with these
// arguments and no shell, in a process group of its own so that a terminal's
// Ctrl-C reaches wbsrv-host only, which then stops it gracefully. The child
// gets an empty signal mask and default signal actions. Answers its pid, or
// -1 with *error set to the reason.
pid_t StartServer(const std::vector<std::string> &argv, int *error);

// The exit status to end with: the server's code, or 128 + the signal that
// ended it, as shells report it.
int ShellStatus(int waitStatus);

// "exited with status 0", "was ended by signal KILL".
std::string DescribeEnd(int waitStatus);

}  // namespace wbsrv_host
