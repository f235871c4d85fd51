// Finding the Web server's main window and the messages posted to it. This
// code is compiled into each server tool (the tools never link one another),
// so every module has its own found-window handle and its own WINDCATCHER.
#pragma once

#include <cstdint>

#include "win16/windows.h"

// Asks the server to cycle logs; wParam holds the CYCLE_* bits, lParam 0.
#define WM_CYCLELOGS 0x40D
#define CYCLE_ACCESS_LOG 1
#define CYCLE_ERROR_LOG 2

// The instance handle of the module this copy is compiled into: the program,
// or the shared library that holds it.
HINSTANCE LocateModuleInstance();
// Kept by the module at its start (main, or the library's load-time
// initialisation); the lookup binds WINDCATCHER to it.
void SaveModuleInstance(HINSTANCE instance);

// True when the X display can be reached. Otherwise prints a line on
// standard error, under the program's name, naming the display that is
// missing or unreachable and that the server's window lives there: without
// it the lookup would only say the server is not running.
bool ServerDisplayReachable(const char *program);

// The first top-level window, in enumeration order, whose title begins with
// "wbsrv"; null when there is none.
HWND FindServerWindow();

// The enumeration callback, exported by name from each module. Answers 0 (stop)
// on the server's window, 1 (go on) otherwise; 16 bits, as in its C interface.
extern "C" __attribute__((visibility("default"))) int16_t WINDCATCHER(HWND hwnd, LPARAM lParam);
