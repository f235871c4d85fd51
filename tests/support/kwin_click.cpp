// Clicks the pointer at a point of a KWin session's screen, as a person
// would with a mouse, through KWin's fake input (lent to any client when its
// permission checks are off, else to one whose desktop entry names
// org_kde_kwin_fake_input). For tests that act on the desktop's own
// surfaces (a panel, a tray), which no client can reach otherwise.
// Usage: kwin_click X Y [left|right|middle]
#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "fake-input-client-protocol.h"

namespace {

org_kde_kwin_fake_input *fake = nullptr;

void Global(void *, wl_registry *registry, uint32_t name, const char *interface, uint32_t version) {
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 3)
        fake = static_cast<org_kde_kwin_fake_input *>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 3));
}
void GlobalRemove(void *, wl_registry *, uint32_t) {}
const wl_registry_listener kRegistry{Global, GlobalRemove};

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: kwin_click X Y [left|right|middle]\n");
        return 2;
    }
    char *end = nullptr;
    double x = std::strtod(argv[1], &end);
    bool good = *end == 0;
    double y = std::strtod(argv[2], &end);
    good = good && *end == 0;
    std::string which = argc > 3 ? argv[3] : "left";
    uint32_t button = which == "left" ? BTN_LEFT : which == "right" ? BTN_RIGHT : which == "middle" ? BTN_MIDDLE : 0;
    if (!good || button == 0) {
        std::fprintf(stderr, "kwin_click: bad point or button: %s %s %s\n", argv[1], argv[2], which.c_str());
        return 2;
    }
    wl_display *display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "kwin_click: no Wayland display\n");
        return 1;
    }
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistry, nullptr);
    wl_display_roundtrip(display);
    if (!fake) {
        std::fprintf(stderr, "kwin_click: the compositor lends no fake input (org_kde_kwin_fake_input v3)\n");
        return 1;
    }
    // The fake device is the session's only pointer: clients take their
    // pointer once the seat says it has one, so each step waits a moment
    // for them, and the device stays until the click has been taken.
    using namespace std::chrono_literals;
    auto step = [display](std::chrono::milliseconds pause) {
        wl_display_roundtrip(display);
        std::this_thread::sleep_for(pause);
    };
    org_kde_kwin_fake_input_authenticate(fake, "kwin_click", "a test clicks the desktop");
    step(1000ms);
    org_kde_kwin_fake_input_pointer_motion_absolute(fake, wl_fixed_from_double(x), wl_fixed_from_double(y));
    step(300ms);
    org_kde_kwin_fake_input_button(fake, button, WL_POINTER_BUTTON_STATE_PRESSED);
    step(100ms);
    org_kde_kwin_fake_input_button(fake, button, WL_POINTER_BUTTON_STATE_RELEASED);
    step(1000ms);
    wl_display_disconnect(display);
    return 0;
}
