// window_storm SECONDS: creates, names, maps and destroys top-level windows
// as fast as the X server takes them, for the given time; prints how many.
// A flood of windows for the watch to keep up with.
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char **argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 0;
    if (seconds <= 0) {
        std::fprintf(stderr, "usage: window_storm SECONDS\n");
        return 2;
    }
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "window_storm: cannot reach the X display\n");
        return 1;
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const char name[] = "_NET_WM_PID";
    xcb_intern_atom_reply_t *pidAtom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const uint32_t pid = uint32_t(getpid());
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long made = 0;
    while (std::chrono::steady_clock::now() < end) {
        // A round now and then keeps the requests in step with the server.
        for (int k = 0; k < 200; ++k, ++made) {
            xcb_window_t w = xcb_generate_id(c);
            xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 20, 20, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
            const std::string title = "storm " + std::to_string(made);
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                                uint32_t(title.size()), title.data());
            if (pidAtom)
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, pidAtom->atom, XCB_ATOM_CARDINAL, 32, 1, &pid);
            xcb_map_window(c, w);
            xcb_destroy_window(c, w);
        }
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        if (xcb_connection_has_error(c)) {
            std::fprintf(stderr, "window_storm: the X connection broke after %ld windows\n", made);
            return 1;
        }
    }
    std::printf("%ld\n", made);
    std::free(pidAtom);
    xcb_disconnect(c);
    return 0;
}
