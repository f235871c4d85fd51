/* NUDGEWEB: asks the running Web server to cycle its logs, for any program.
   Link with -lnudgeweb, or load libnudgeweb.so at run time and look the
   functions up by name or, through the layer's GetProcAddress, by ordinal
   (1 WEP, 2 NUDGEWEB, 3 WINDCATCHER). BOOL is 16 bits in this interface. */
#ifndef NUDGEWEB_H
#define NUDGEWEB_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Posts the log-cycle request: access and error are true when nonzero.
   Nonzero when the request was queued for the server's window; 0 when no
   server window exists or the post failed. Both false still posts (bits 0). */
int16_t NUDGEWEB(int16_t access, int16_t error);

/* Unload-time clean-up, called when the library is unloaded; exitType 1 is
   system shutdown, 0 the last user freeing the library. Always answers 1. */
int16_t WEP(int16_t exitType);

struct HWND__; /* the layer's window handle type */

/* The window-enumeration callback that finds the server; of no use to callers.
   The window handle is the layer's HWND. */
int16_t WINDCATCHER(struct HWND__ *hwnd, intptr_t lParam);

#ifdef __cplusplus
}
#endif

#endif
