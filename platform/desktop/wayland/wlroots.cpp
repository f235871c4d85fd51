// The wlroots compositors' list of toplevel windows (sway, Hyprland, labwc,
// river, Wayfire). Each window is described in batches that end with
// `done`; the first such batch makes it known.
#include <algorithm>

#include "foreign-toplevel-client-protocol.h"
#include "list.h"

namespace win16::desktop::wayland {
namespace {

using Handle = zwlr_foreign_toplevel_handle_v1;

// Null before Bind and after `finished` or StopListing, so stop is never sent on a destroyed
// manager.
zwlr_foreign_toplevel_manager_v1 *manager = nullptr;

void OnTitle(void *data, Handle *, const char *title) { SetTitle(IdOf(data), title); }

void OnAppId(void *data, Handle *, const char *appId) { SetAppId(IdOf(data), appId); }

void OnOutput(void *, Handle *, wl_output *) {}

// Each state event carries the full state set: both flags are cleared first, so a state left out
// counts as unset.
void OnState(void *data, Handle *, wl_array *states) {
    Toplevel *t = RecordOf(IdOf(data));
    if (!t) return;
    t->minimized = t->maximized = false;
    const uint32_t *s = static_cast<const uint32_t *>(states->data);
    // The array holds 32-bit values: a size of 8 bytes gives two entries. States other than
    // minimized and maximized are skipped.
    for (size_t i = 0; i < states->size / sizeof(uint32_t); ++i) {
        if (s[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MINIMIZED) t->minimized = true;
        if (s[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MAXIMIZED) t->maximized = true;
    }
}

// `done` ends one batch of changes; Described acts only on the first, which makes the window
// known.
void OnDone(void *data, Handle *) { Described(IdOf(data)); }

void OnClosed(void *data, Handle *) { Closed(IdOf(data)); }

void OnParent(void *, Handle *, Handle *) {}

const zwlr_foreign_toplevel_handle_v1_listener kHandleListener = {
    .title = OnTitle,
    .app_id = OnAppId,
    .output_enter = OnOutput,
    .output_leave = OnOutput,
    .state = OnState,
    .done = OnDone,
    .closed = OnClosed,
    .parent = OnParent,
};

// Listed files the handle in the book and answers the id that every handle event carries back as
// data.
void OnToplevel(void *, zwlr_foreign_toplevel_manager_v1 *, Handle *handle) {
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kHandleListener, AsData(Listed(handle)));
}

// The manager is destroyed and nulled first, so StopListing cannot send stop on it; ListEnded then
// releases every handle.
void OnFinished(void *, zwlr_foreign_toplevel_manager_v1 *m) {
    zwlr_foreign_toplevel_manager_v1_destroy(m);
    manager = nullptr;
    ListEnded();
}

const zwlr_foreign_toplevel_manager_v1_listener kManagerListener = {.toplevel = OnToplevel, .finished = OnFinished};

bool Bind(wl_registry *registry, uint32_t name, uint32_t version) {
    manager = static_cast<zwlr_foreign_toplevel_manager_v1 *>(wl_registry_bind(
        registry, name, &zwlr_foreign_toplevel_manager_v1_interface, std::min<uint32_t>(version, 3)));
    zwlr_foreign_toplevel_manager_v1_add_listener(manager, &kManagerListener, nullptr);
    return true;
}

void CloseWindow(void *proxy) { zwlr_foreign_toplevel_handle_v1_close(static_cast<Handle *>(proxy)); }

// Show codes outside these cases send nothing.
void Show(void *proxy, const Toplevel &window, UINT show, wl_seat *seat) {
    Handle *h = static_cast<Handle *>(proxy);
    switch (show) {
    case SW_SHOWMINNOACTIVE:
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
        zwlr_foreign_toplevel_handle_v1_set_minimized(h);
        break;
    case SW_SHOWMAXIMIZED:
        zwlr_foreign_toplevel_handle_v1_set_maximized(h);
        break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOW:
        // Unminimizing goes by the state last reported. Example: SW_RESTORE on a window recorded
        // as minimized and maximized sends unset_minimized, then unset_maximized, then activate.
        if (window.minimized) zwlr_foreign_toplevel_handle_v1_unset_minimized(h);
        if (show == SW_RESTORE && window.maximized) zwlr_foreign_toplevel_handle_v1_unset_maximized(h);
        // Activation needs the seat bound at connection; without one the window is restored but
        // not raised.
        if (seat) zwlr_foreign_toplevel_handle_v1_activate(h, seat);
        break;
    default:
        // Showing without activation is what a new window gets anyway.
        break;
    }
}

// The book calls this from Closed and Forget for each handle it held.
void Release(void *proxy) { zwlr_foreign_toplevel_handle_v1_destroy(static_cast<Handle *>(proxy)); }

void StopListing() {
    // The compositor answers `finished`, which nobody reads any more.
    if (manager) zwlr_foreign_toplevel_manager_v1_stop(manager);
    manager = nullptr;
}

}  // namespace

const Protocol kWlrootsProtocol = {
    .global = "zwlr_foreign_toplevel_manager_v1",
    .bind = Bind,
    .close = CloseWindow,
    .show = Show,
    .release = Release,
    .stop = StopListing,
};

}  // namespace win16::desktop::wayland
