// The Web server as wbsrv-host's child process.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace wbsrv_host {

// Starts argv[0] (looked up in PATH when it has no '/') with these
// arguments and no shell, in a process group of its own so that a terminal's
// Ctrl-C reaches wbsrv-host only, which then stops it gracefully. The child
// gets an empty signal mask and default signal actions, and asks the kernel
// for deathSignal when wbsrv-host ends, however it ends (even by KILL), so
// the server never outlives its window. Answers its pid, or -1 with *error
// set to the reason (also when the program could not be run).
pid_t StartServer(const std::vector<std::string> &argv, int deathSignal, int *error);

// The exit status to end with: the server's code, or 128 + the signal that
// ended it, as shells report it.
int ShellStatus(int waitStatus);

// "exited with status 0", "was ended by signal KILL".
std::string DescribeEnd(int waitStatus);

}  // namespace wbsrv_host
