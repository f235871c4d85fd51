// Desktop notifications: a short message in the session's notification
// server (freedesktop notifications over the session's D-Bus).
#pragma once

namespace win16 {

// Sends summary and body to the session's notification server and returns
// at once; the server's answer is awaited in the message loop. Without a
// session bus, or with no server on it, nothing is shown and nothing fails.
// False: no session bus to send to.
bool NotifyDesktop(const char *appName, const char *summary, const char *body);

}  // namespace win16
