// Watching the root window for other programs' top-level windows, and what
// the watcher remembers of them for the title and owner queries. Internal
// to the X11 backend.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win16/desktop.h"

namespace win16::x11::detail {

// Starts watching on the shared connection; answers its descriptor (-1
// without a display). Windows already on the display give no notices.
int StartWatching();
// Reads whatever events are waiting (never blocks) and answers the notices
// they make, for windows of processes other than this one only: created at
// a top-level window's first map, if a taskbar would show it; destroyed
// when a window that had a created notice is destroyed. The other calls on
// the shared connection read replies that can pull events in without the
// descriptor waking up: call this after them too. Nothing here waits for
// the X server: a window's title and owner are asked for when it maps and
// its notice comes with the call that finds them answered. One call does a
// bounded amount of work, so a flood of windows never holds up the
// caller's timers; call again while NoticesWaiting().
std::vector<desktop::Notice> TakeNotices();
// True when events or answers have already been read from the connection and
// wait for TakeNotices: the descriptor will not wake up for them.
bool NoticesWaiting();

// Last title and owner of a window the watcher saw mapped (also after it is gone).
bool RememberedTitle(uint32_t xid, std::string *title);
int RememberedOwner(uint32_t xid);  // 0 if unknown
// Ends watching (the connection is closing); what is known stays remembered.
void StopWatching();
// Ends watching and forgets every window: the server they were on has gone
// (the ids will name a new server's windows). No notices are made: nobody
// closed them.
void ForgetServer();

}  // namespace win16::x11::detail
