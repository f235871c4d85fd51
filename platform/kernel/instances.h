// The processes WinExec started, the handles it gave them, and the watch on
// their end (SIGCHLD through a self-pipe).
#pragma once

#include <sys/types.h>

#include "win16/kernel.h"

namespace win16::kernel {

// Installs the SIGCHLD watch once; later calls do nothing.
void WatchChildren();

// The next free instance handle (32..65535, in turn, skipping those whose
// process still runs); null when every one is taken.
HINSTANCE NextInstanceHandle();

// Records a started process under its handle.
void AddInstance(HINSTANCE instance, pid_t pid, UINT show);

}  // namespace win16::kernel
