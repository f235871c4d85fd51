// Calls the layer's own modules make of one another that application code
// does not: asking after windows, menus, the focus and enabling, the steps
// the layer's main() takes to bring a program up, and following the
// processes it started. The test drivers (testing.h) offer them to tests
// too. Application code never includes it.
#pragma once

#include <sys/types.h>

#include <vector>

#include "win16/types.h"

BOOL IsWindow(HWND w);
BOOL SetWindowText(HWND w, LPCSTR text);

// What a menu holds, as the desktop's status item shows it.
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);  // -1 for a popup or separator
HMENU GetSubMenu(HMENU menu, int position);
int GetMenuString(HMENU menu, UINT id, LPSTR buffer, int size, UINT flags);

BOOL IsWindowEnabled(HWND w);
HWND GetFocus();  // the window with the keyboard focus

namespace win16 {

// Brings up the toolkit (Qt offscreen when QT_QPA_PLATFORM says so).
// Called once before any window is made.
void InitApplication(int argc, char **argv);

// Takes the lock that makes this process the first instance of appName for
// this Windows directory, on any display ("<windows dir>/.<appname>.instance",
// held while the process lives, released by the system when it ends).
// False: another process holds it.
bool AcquireInstanceLock(const char *appName);

// The instance handle the program's WinMain gets.
HINSTANCE OwnInstance();

// Closes the program orderly (WM_CLOSE to each own unowned top-level window)
// on SIGTERM, SIGINT and SIGHUP.
void InstallTerminationHandlers();

// Processes WinExec started, as the message loop follows them.
// A descriptor that becomes readable when a started process has ended.
int ChildExitDescriptor();
// Reaps ended children; answers the instances whose process has ended since
// the last call.
std::vector<HINSTANCE> ReapEndedInstances();
// The instance whose process is pid or an ancestor of pid; null if none.
// A started program leads its own process group, so a descendant whose
// parents have ended (and which was handed to a new parent) still maps to
// its instance as long as it stays in that group.
HINSTANCE InstanceOfProcess(pid_t pid);

}  // namespace win16
