// Clicks the pointer at a point of a KWin session's screen, as a person
// would with a mouse, through KWin's fake input (lent to any client when its
// permission checks are off, else to one whose desktop entry names
// org_kde_kwin_fake_input). For tests that act on the desktop's own
// surfaces (a panel, a tray), which no client can reach otherwise.
// Usage: kwin_click [--hold SECONDS] X Y ACTION [X Y ACTION ...], ACTION
// left, right, middle (a click) or move (the pointer only goes there, as
// to hover); the pointer stays for --hold seconds after the last step.
#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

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
    // [--hold SECONDS] then X Y ACTION, repeated.
    int first = 1;
    int hold = 1;
    if (argc > 2 && std::strcmp(argv[1], "--hold") == 0) {
        hold = std::atoi(argv[2]);
        first = 3;
    }
    struct Step {
        double x, y;
        uint32_t button;  // 0: move only
    };
    std::vector<Step> steps;
    for (int i = first; i + 2 < argc; i += 3) {
        char *end = nullptr;
        Step s{};
        s.x = std::strtod(argv[i], &end);
        bool good = *end == 0;
        s.y = std::strtod(argv[i + 1], &end);
        good = good && *end == 0;
        std::string which = argv[i + 2];
        s.button = which == "left" ? BTN_LEFT : which == "right" ? BTN_RIGHT : which == "middle" ? BTN_MIDDLE : 0;
        if (!good || (s.button == 0 && which != "move")) {
            std::fprintf(stderr, "kwin_click: bad step: %s %s %s\n", argv[i], argv[i + 1], which.c_str());
            return 2;
        }
        steps.push_back(s);
    }
    if (steps.empty() || (argc - first) % 3 != 0) {
        std::fprintf(stderr, "usage: kwin_click [--hold SECONDS] X Y left|right|middle|move ...\n");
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
    // for them, and the device stays (--hold) while the test looks at what
    // the clicks opened, since a pointer that goes away closes menus.
    using namespace std::chrono_literals;
    auto step = [display](std::chrono::milliseconds pause) {
        wl_display_roundtrip(display);
        std::this_thread::sleep_for(pause);
    };
    org_kde_kwin_fake_input_authenticate(fake, "kwin_click", "a test clicks the desktop");
    step(1000ms);
    for (const Step &s : steps) {
        org_kde_kwin_fake_input_pointer_motion_absolute(fake, wl_fixed_from_double(s.x), wl_fixed_from_double(s.y));
        step(500ms);
        if (s.button == 0) continue;
        org_kde_kwin_fake_input_button(fake, s.button, WL_POINTER_BUTTON_STATE_PRESSED);
        step(100ms);
        org_kde_kwin_fake_input_button(fake, s.button, WL_POINTER_BUTTON_STATE_RELEASED);
        step(1000ms);
    }
    std::this_thread::sleep_for(std::chrono::seconds(hold));
    wl_display_disconnect(display);
    return 0;
}
