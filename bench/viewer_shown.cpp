// Starts a program and waits until the X server maps a top-level window of
// the given name: how long a user waits from starting it until that window
// can be seen. Prints the seconds on stdout, then ends the program.
//   viewer_shown <window name> <program> [arguments...]
// Exit status 1 when the window does not come within 60 seconds.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern char **environ;

namespace {

std::string WindowName(xcb_connection_t *c, xcb_window_t w) {
    xcb_get_property_cookie_t cookie =
        xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(c, cookie, nullptr);
    if (!reply) return {};
    std::string name(static_cast<const char *>(xcb_get_property_value(reply)),
                     size_t(xcb_get_property_value_length(reply)));
    free(reply);
    return name;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: viewer_shown <window name> <program> [arguments...]\n");
        return 2;
    }
    const std::string wanted = argv[1];
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "viewer_shown: cannot reach the X display\n");
        return 2;
    }
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    // The server has the selection before the program can map anything.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[2], nullptr, nullptr, argv + 2, environ) != 0) {
        std::perror(argv[2]);
        return 2;
    }
    int status = 1;
    pollfd pfd{xcb_get_file_descriptor(c), POLLIN, 0};
    for (;;) {
        double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (waited > 60) break;
        xcb_generic_event_t *e = xcb_poll_for_event(c);
        if (!e) {
            if (xcb_connection_has_error(c)) break;
            poll(&pfd, 1, 100);
            continue;
        }
        bool found = false;
        if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            auto *map = reinterpret_cast<xcb_map_notify_event_t *>(e);
            found = WindowName(c, map->window) == wanted;
        }
        free(e);
        if (found) {
            std::printf("%.6f\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            status = 0;
            break;
        }
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    xcb_disconnect(c);
    if (status) std::fprintf(stderr, "viewer_shown: no window named '%s' within 60 s\n", wanted.c_str());
    return status;
}
