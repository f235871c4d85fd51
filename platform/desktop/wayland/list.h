// The shared book of compositor windows, and what each protocol that fills
// it must offer. Internal to the Wayland backends: toplevels.cpp keeps the
// book and the connection; wlroots.cpp, plasma.cpp and ext.cpp each speak
// one protocol and report into the book; backend.cpp makes a backend of
// each.
#pragma once

#include <wayland-client.h>

#include <cstdint>

#include "toplevels.h"

namespace win16::desktop::wayland {

// One protocol that lists windows. The book calls these for a window it
// holds; `proxy` is the protocol's object for that window.
struct Protocol {
    const char *global;  // the interface name the compositor offers
    // Binds the global found under `name` and starts listening; false when
    // the version offered is too old to use.
    bool (*bind)(wl_registry *registry, uint32_t name, uint32_t version);
    // Asks the compositor to close the window; null where the protocol
    // cannot.
    void (*close)(void *proxy);
    // Minimize, maximize or raise as the show code asks; `seat` may be null.
    // Null where the protocol cannot: the compositor decides alone.
    void (*show)(void *proxy, const Toplevel &window, UINT show, wl_seat *seat);
    void (*release)(void *proxy);  // the window's object is no longer wanted
    void (*stop)();                // the list is no longer wanted
};

extern const Protocol kWlrootsProtocol;
extern const Protocol kPlasmaProtocol;
extern const Protocol kExtProtocol;

// Reports from a protocol into the book, by the id Listed answered (the
// protocols pass it as their listener's data).
uint32_t Listed(void *proxy);      // a new window; not announced before Described
Toplevel *RecordOf(uint32_t id);   // the open window's record to update; null when unknown
void SetTitle(uint32_t id, const char *title);  // null: empty
void SetAppId(uint32_t id, const char *appId);  // null: empty
void Described(uint32_t id);       // its first complete description came
void Closed(uint32_t id);          // it went; the book releases its proxy
void ListEnded();                  // the compositor stopped the list

// Listener data carries our id; these convert both ways.
inline void *AsData(uint32_t id) { return reinterpret_cast<void *>(uintptr_t(id)); }
inline uint32_t IdOf(void *data) { return uint32_t(reinterpret_cast<uintptr_t>(data)); }

}  // namespace win16::desktop::wayland
