// Resolving root children to the client windows inside them; shared by the
// enumeration and the watcher. Internal to platform/desktop/x11.
#pragma once

#include <xcb/xcb.h>

#include <vector>

namespace win16::x11::detail {

// How far below a root child a window manager's frame may hide its client.
constexpr int kFrameDepth = 3;

struct ClientOf {
    xcb_window_t top = 0;     // the root child (a frame, or the client itself)
    xcb_window_t client = 0;  // the window carrying WM_STATE; 0 if none was found
    bool hasState = false;    // a WM_STATE was found at or below top
    bool managed = false;     // that WM_STATE is not Withdrawn
};

// One answer per root child, in the same order; a few batched round trips.
std::vector<ClientOf> ResolveClients(const std::vector<xcb_window_t> &tops);

}  // namespace win16::x11::detail
