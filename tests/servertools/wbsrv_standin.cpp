// A stand-in for the Web server, built on xcb only: one top-level window that
// speaks the desktop protocol. It records every _WIN16_MESSAGE it receives,
// cycles its logs on WM_CYCLELOGS and closes on WM_CLOSE.
//
//   wbsrv_standin [--title TEXT] [--log FILE] [--logdir DIR]
//
// Prints "ready" on standard output once its window is mapped.
#include <unistd.h>
#include <xcb/xcb.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

constexpr uint32_t kWmClose = 0x10;
constexpr uint32_t kWmCycleLogs = 0x40D;
constexpr uint32_t kCycleAccessLog = 1;
constexpr uint32_t kCycleErrorLog = 2;
constexpr int kOldLogs = 30;  // access.log.001 .. access.log.030

struct Options {
    std::string title = "wbsrv standin";  // window title
    std::string log;                      // file receiving one line per message
    std::string logdir;                   // directory whose logs are cycled
};

enum class ArgError { MissingValue, Unknown };
constexpr const char *kArgErrorText[] = {"option needs a value", "unknown option"};

[[noreturn]] void Fail(ArgError e, const char *arg) {
    std::fprintf(stderr, "wbsrv_standin: %s: %s\n", kArgErrorText[int(e)], arg);
    std::exit(2);
}

Options ParseArgs(int argc, char **argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        std::string *target = a == "--title" ? &o.title : a == "--log" ? &o.log : a == "--logdir" ? &o.logdir : nullptr;
        if (!target) Fail(ArgError::Unknown, argv[i]);
        if (i + 1 >= argc) Fail(ArgError::MissingValue, argv[i]);
        *target = argv[++i];
    }
    return o;
}

xcb_atom_t Intern(xcb_connection_t *c, const char *name) {
    xcb_intern_atom_reply_t *r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    xcb_atom_t a = r ? r->atom : XCB_NONE;
    std::free(r);
    return a;
}

void SetProperty(xcb_connection_t *c, xcb_window_t w, xcb_atom_t prop, xcb_atom_t type, uint8_t format,
                 uint32_t count, const void *data) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, prop, type, format, count, data);
}

std::string Numbered(const std::filesystem::path &log, int n) {
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, ".%03d", n);
    return log.string() + suffix;
}

// The active log becomes .001, older ones move up one, .030 falls off.
void Cycle(const std::filesystem::path &log) {
    std::error_code ec;
    std::filesystem::remove(Numbered(log, kOldLogs), ec);
    for (int n = kOldLogs - 1; n >= 1; --n)
        if (std::filesystem::exists(Numbered(log, n), ec))
            std::filesystem::rename(Numbered(log, n), Numbered(log, n + 1), ec);
    if (std::filesystem::exists(log, ec)) std::filesystem::rename(log, Numbered(log, 1), ec);
}

}  // namespace

int main(int argc, char **argv) {
    Options opt = ParseArgs(argc, argv);
    FILE *log = nullptr;
    if (!opt.log.empty() && !(log = std::fopen(opt.log.c_str(), "a"))) {
        std::fprintf(stderr, "wbsrv_standin: cannot open %s\n", opt.log.c_str());
        return 2;
    }
    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "wbsrv_standin: no X display\n");
        return 2;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    xcb_screen_t *screen = it.data;

    const xcb_atom_t message = Intern(c, "_WIN16_MESSAGE");
    const xcb_atom_t messages = Intern(c, "_WIN16_MESSAGES");
    const xcb_atom_t protocols = Intern(c, "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = Intern(c, "WM_DELETE_WINDOW");
    const xcb_atom_t netName = Intern(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = Intern(c, "UTF8_STRING");
    const xcb_atom_t netPid = Intern(c, "_NET_WM_PID");

    xcb_window_t w = xcb_generate_id(c);
    const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 240, 80, 1,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    SetProperty(c, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, uint32_t(opt.title.size()), opt.title.data());
    SetProperty(c, w, netName, utf8, 8, uint32_t(opt.title.size()), opt.title.data());
    const uint32_t one = 1;
    SetProperty(c, w, messages, XCB_ATOM_CARDINAL, 32, 1, &one);
    SetProperty(c, w, protocols, XCB_ATOM_ATOM, 32, 1, &deleteWindow);
    const uint32_t pid = uint32_t(getpid());
    SetProperty(c, w, netPid, XCB_ATOM_CARDINAL, 32, 1, &pid);
    char host[HOST_NAME_MAX + 1] = {};
    gethostname(host, sizeof host - 1);
    SetProperty(c, w, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 8, uint32_t(std::strlen(host)), host);
    static const char wmClass[] = "wbsrv_standin\0WbsrvStandin";
    SetProperty(c, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof wmClass, wmClass);
    xcb_map_window(c, w);
    xcb_flush(c);

    bool ready = false;
    while (xcb_generic_event_t *ev = xcb_wait_for_event(c)) {
        const uint8_t type = ev->response_type & 0x7F;
        if (type == XCB_MAP_NOTIFY && !ready) {
            ready = true;
            std::printf("ready\n");
            std::fflush(stdout);
        } else if (type == XCB_CLIENT_MESSAGE) {
            auto *cm = reinterpret_cast<xcb_client_message_event_t *>(ev);
            if (cm->type == protocols && cm->format == 32 && cm->data.data32[0] == deleteWindow) {
                std::free(ev);
                break;
            }
            if (cm->type == message && cm->format == 32) {
                const uint32_t msg = cm->data.data32[0];
                const uint32_t wParam = cm->data.data32[1];
                const int32_t lParam = int32_t(cm->data.data32[2]);
                if (log) {
                    std::fprintf(log, "%u %u %d\n", msg, wParam, lParam);
                    std::fflush(log);
                }
                if (msg == kWmCycleLogs && !opt.logdir.empty()) {
                    if (wParam & kCycleAccessLog) Cycle(std::filesystem::path(opt.logdir) / "access.log");
                    if (wParam & kCycleErrorLog) Cycle(std::filesystem::path(opt.logdir) / "error.log");
                }
                if (msg == kWmClose) {
                    std::free(ev);
                    break;
                }
            }
        }
        std::free(ev);
    }
    if (log) std::fclose(log);
    xcb_disconnect(c);
    return 0;
}
