// The window list newer compositors share (ext-foreign-toplevel-list): the
// windows with their titles and app_ids, and nothing to act on them with.
// Where a compositor also offers its own list, that one serves instead.
#include "ext-foreign-toplevel-list-client-protocol.h"
#include "list.h"

namespace win16::desktop::wayland {
namespace {

using Handle = ext_foreign_toplevel_handle_v1;

// The bound list object: null before Bind and again once the compositor finishes the list or
// StopListing stops it, so a stop request is never sent on a destroyed object.
ext_foreign_toplevel_list_v1 *list = nullptr;

void OnClosed(void *data, Handle *) { Closed(IdOf(data)); }

// The book announces a window only on its first `done`; a later `done` after a title or app_id
// change changes nothing there.
void OnDone(void *data, Handle *) { Described(IdOf(data)); }

void OnTitle(void *data, Handle *, const char *title) { SetTitle(IdOf(data), title); }

void OnAppId(void *data, Handle *, const char *appId) { SetAppId(IdOf(data), appId); }

// The compositor's identifier is dropped: the book names each window by the id Listed answered.
void OnIdentifier(void *, Handle *, const char *) {}

const ext_foreign_toplevel_handle_v1_listener kHandleListener = {
    .closed = OnClosed,
    .done = OnDone,
    .title = OnTitle,
    .app_id = OnAppId,
    .identifier = OnIdentifier,
};

// Listed files the new handle in the book, and its id rides as listener data, so every handle
// event reaches its entry directly.
void OnToplevel(void *, ext_foreign_toplevel_list_v1 *, Handle *handle) {
    ext_foreign_toplevel_handle_v1_add_listener(handle, &kHandleListener, AsData(Listed(handle)));
}

// The object is destroyed here and `list` nulled before ListEnded releases every handle and leaves
// the book without a protocol.
void OnFinished(void *, ext_foreign_toplevel_list_v1 *l) {
    ext_foreign_toplevel_list_v1_destroy(l);
    list = nullptr;
    ListEnded();
}

const ext_foreign_toplevel_list_v1_listener kListListener = {.toplevel = OnToplevel, .finished = OnFinished};

// Binds version 1 whatever is offered and never refuses.
bool Bind(wl_registry *registry, uint32_t name, uint32_t) {
    list = static_cast<ext_foreign_toplevel_list_v1 *>(
        wl_registry_bind(registry, name, &ext_foreign_toplevel_list_v1_interface, 1));
    ext_foreign_toplevel_list_v1_add_listener(list, &kListListener, nullptr);
    return true;
}

void Release(void *proxy) { ext_foreign_toplevel_handle_v1_destroy(static_cast<Handle *>(proxy)); }

// Called from the book's Disconnect, which then closes the display, so the compositor's `finished`
// reply is never read.
void StopListing() {
    if (list) ext_foreign_toplevel_list_v1_stop(list);
    list = nullptr;
}

}  // namespace

// With no close or show, the book's Close answers false and its ApplyShowCode answers true without
// asking anything.
const Protocol kExtProtocol = {
    .global = "ext_foreign_toplevel_list_v1",
    .bind = Bind,
    .close = nullptr,
    .show = nullptr,
    .release = Release,
    .stop = StopListing,
};

}  // namespace win16::desktop::wayland
