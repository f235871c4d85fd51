// The version the layer reports and the tick count.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "win16/kernel.h"

namespace {

// Windows writes 3.1 for minor version 10: one digit after the point means
// tenths, two digits are taken as they are.
bool ParseVersion(const char *text, int *minor) {
    if (strncmp(text, "3.", 2) != 0) return false;
    const char *digits = text + 2;
    size_t n = strspn(digits, "0123456789");
    if (n == 0 || n > 2 || digits[n] != '\0') return false;
    int value = atoi(digits);
    *minor = n == 1 ? value * 10 : value;
    return *minor == 0 || *minor == 10;
}

int MinorVersion() {
    const char *text = getenv("WIN16_VERSION");
    if (text == nullptr || *text == '\0') return 10;
    int minor = 10;
    if (ParseVersion(text, &minor)) return minor;
    static std::once_flag warned;
    std::call_once(warned, [&] {
        fprintf(stderr, "win16: WIN16_VERSION=%s is not a version this layer offers (3.0 or 3.10); reporting 3.10\n",
                text);
    });
    return 10;
}

}  // namespace

DWORD GetVersion() {
    // Low word: major 3 in the low byte, the minor version in the high byte.
    // High word: the DOS version underneath, 5.0, as on the machines the
    // kit was written for.
    return DWORD(3 | (MinorVersion() << 8)) | (DWORD(0x0500) << 16);
}

uint64_t win16::TickCount64() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

DWORD GetTickCount() { return DWORD(win16::TickCount64()); }
