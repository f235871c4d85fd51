#include "serverwindow.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "win16/x11.h"

namespace {

constexpr char kTitlePrefix[] = "wbsrv";
constexpr size_t kPrefixLength = 5;  // only these characters of a title count
constexpr int kTitleBuffer = 64;     // a title is read as at most 63 characters

HWND FoundWindow = nullptr;           // written by WINDCATCHER, reset by every lookup
HINSTANCE ModuleInstance = nullptr;  // saved by the module at its start

using CatcherProc = int16_t (*)(HWND, LPARAM);

// EnumWindows calls back with the platform's BOOL, while WINDCATCHER answers
// the 16-bit BOOL of its exported interface; this adapter carries the thunk
// through the enumeration's lParam and widens the answer.
BOOL CallCatcher(HWND w, LPARAM thunk) {
    return reinterpret_cast<CatcherProc>(thunk)(w, 0) != 0 ? TRUE : FALSE;
}

}  // namespace

HINSTANCE LocateModuleInstance() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&WINDCATCHER), &info) == 0) return nullptr;
    return static_cast<HINSTANCE>(info.dli_fbase);
}

void SaveModuleInstance(HINSTANCE instance) { ModuleInstance = instance; }

bool ServerDisplayReachable(const char *program) {
    if (win16::x11::Available()) return true;
    const char *display = std::getenv("DISPLAY");
    if (display && *display)
        std::fprintf(stderr, "%s: cannot reach the X display '%s'", program, display);
    else
        std::fprintf(stderr, "%s: no X display (DISPLAY is not set)", program);
    std::fprintf(stderr, ": the Web server's window (\"%s...\") lives on the X display, so the server cannot be asked\n",
                 kTitlePrefix);
    return false;
}

HWND FindServerWindow() {
    FoundWindow = nullptr;
    FARPROC thunk = MakeProcInstance(reinterpret_cast<FARPROC>(&WINDCATCHER), ModuleInstance);
    EnumWindows(CallCatcher, reinterpret_cast<LPARAM>(thunk));
    FreeProcInstance(thunk);
    return FoundWindow;
}

extern "C" int16_t WINDCATCHER(HWND hwnd, LPARAM lParam) {
    char title[kTitleBuffer];
    GetWindowText(hwnd, title, kTitleBuffer);
    if (std::strncmp(title, kTitlePrefix, kPrefixLength) == 0) {
        FoundWindow = hwnd;
        return 0;
    }
    return 1;
}
