// Program-wide state of the scheduler, in one place, and the small helpers
// every room uses.
#include <chrono>
#include <cstdarg>
#include <cstdio>

#include "tikora.h"

HINSTANCE AppInstance = nullptr;
HWND MainWindow = nullptr;
BYTE IsWin31 = 0;
int16_t FlashFlag = 0;
int16_t ScanBusy = 0;
std::string HelpFileName;
HWND LogViewerWindow = nullptr;
HWND InfoWindow = nullptr;

TaskTableHandle CurrentTasks;
int TaskCount = 0;
int16_t PreviousMinute = -1;

int16_t Logging = 1;
std::string LogFileName = "tikora.log";
int16_t ErrorLevel = 1;
int16_t DefPeriod = PERIOD_HOURLY;
int16_t Warning = 1;
int16_t SysLogging = 0;
int16_t Enable = 1;
int16_t CatchUp = 0;

bool LogChanged = false;

// Formats twice. The first vsnprintf, given a null buffer, only measures; it consumes args, hence
// the copy for the second. For "%d" and 42, n = 2: a 2-byte string is made and written with room
// for 3, the null going where std::string keeps its own. A negative n (a format error) gives an
// empty string.
std::string FormatText(const char *format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string out(n > 0 ? size_t(n) : 0, '\0');
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, format, again);
    va_end(again);
    return out;
}

namespace {
// Empty: the real clock.
std::function<std::time_t()> clockSource;
}

std::time_t SchedulerTime() { return clockSource ? clockSource() : std::time(nullptr); }

int64_t SchedulerTimeMs() {
    // A test source's whole seconds become milliseconds, so ScanTimerDelay sees an exact second.
    if (clockSource) return int64_t(clockSource()) * 1000;
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void SetClockSource(std::function<std::time_t()> source) { clockSource = std::move(source); }
