// NUDGEWEB: rollfile's log-cycle request as one call for other programs,
// without a console, text or exit statuses. Each process that loads the
// library has its own found-window handle (no shared data segment here).
#include "nudgeweb.h"

#include "serverwindow.h"
#include "win16/x11.h"
#include "win16/kernel.h"

namespace {

constexpr int16_t kFreeLibrary = 0;  // WEP exit type: the last user freed the library

// Load-time initialisation: keep the library's instance for the lookup.
__attribute__((constructor)) void InitLibrary() { SaveModuleInstance(LocateModuleInstance()); }

__attribute__((destructor)) void UnloadLibrary() { WEP(kFreeLibrary); }

}  // namespace

extern "C" {

WIN16_EXPORT int16_t NUDGEWEB(int16_t access, int16_t error) {
    HWND server = FindServerWindow();
    if (!server) return 0;
    WPARAM bits = 0;
    if (access) bits |= CYCLE_ACCESS_LOG;
    if (error) bits |= CYCLE_ERROR_LOG;
    return PostMessage(server, WM_CYCLELOGS, bits, 0) ? 1 : 0;
}

WIN16_EXPORT int16_t WEP(int16_t exitType) {
    // The run time's clean-up: let go of the display connection, whichever
    // way the library is leaving. A later call opens a new one.
    win16::x11::Disconnect();
    return 1;
}

// The layer's GetProcAddress finds the exports by ordinal in this table.
extern WIN16_EXPORT const win16::OrdinalEntry win16_ordinal_table[] = {
    {1, reinterpret_cast<FARPROC>(&WEP)},
    {2, reinterpret_cast<FARPROC>(&NUDGEWEB)},
    {3, reinterpret_cast<FARPROC>(&WINDCATCHER)},
    {0, nullptr},
};

}  // extern "C"
