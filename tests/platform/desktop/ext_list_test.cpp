// The common window list (ext-foreign-toplevel-list) as a small compositor
// of our own offers it, since none installed here does: a window listed
// after watching began is announced once with its title and app_id and
// gone when it closes, one listed before is not news, and a list that
// cannot close windows says so.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wayland-server.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ext-foreign-toplevel-list-server-protocol.h"
#include "tempdir.h"
#include "win16/desktop.h"

namespace {

namespace desktop = win16::desktop;
using namespace std::chrono_literals;

// A compositor with no surfaces: only the list, whose windows the test
// opens and closes through a pipe, so everything Wayland runs on the
// server's own thread.
class ListServer {
public:
    explicit ListServer(const std::string &runtimeDir) {
        setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
        display_ = wl_display_create();
        wl_display_add_socket(display_, "wayland-ext");
        wl_global_create(display_, &ext_foreign_toplevel_list_v1_interface, 1, this, Bind);
        if (pipe(commands_) != 0) std::abort();
        wl_event_loop_add_fd(wl_display_get_event_loop(display_), commands_[0], WL_EVENT_READABLE, OnCommand, this);
        thread_ = std::thread([this] {
            while (!quit_) {
                wl_event_loop_dispatch(wl_display_get_event_loop(display_), 20);
                wl_display_flush_clients(display_);
            }
        });
    }
    ~ListServer() {
        quit_ = true;
        thread_.join();
        wl_display_destroy(display_);
        close(commands_[0]);
        close(commands_[1]);
    }
    // Opens window n (0-9) titled "window n" with app_id "org.example.wn",
    // or closes it.
    void Open(int n) { Send('a' + n); }
    void Close(int n) { Send('A' + n); }

private:
    void Send(char c) {
        if (write(commands_[1], &c, 1) != 1) std::abort();
    }
    static void Bind(wl_client *client, void *data, uint32_t version, uint32_t id) {
        auto *self = static_cast<ListServer *>(data);
        wl_resource *list = wl_resource_create(client, &ext_foreign_toplevel_list_v1_interface, int(version), id);
        wl_resource_set_implementation(list, &kListImpl, self, [](wl_resource *r) {
            auto *s = static_cast<ListServer *>(wl_resource_get_user_data(r));
            std::erase(s->lists_, r);
        });
        self->lists_.push_back(list);
        for (int n = 0; n < 10; ++n)
            if (self->open_[n]) self->Announce(list, n);
    }
    void Announce(wl_resource *list, int n) {
        wl_resource *h = wl_resource_create(wl_resource_get_client(list), &ext_foreign_toplevel_handle_v1_interface,
                                            1, 0);
        wl_resource_set_implementation(h, &kHandleImpl, nullptr, nullptr);
        ext_foreign_toplevel_list_v1_send_toplevel(list, h);
        std::string title = "window " + std::to_string(n), appId = "org.example.w" + std::to_string(n);
        ext_foreign_toplevel_handle_v1_send_title(h, title.c_str());
        ext_foreign_toplevel_handle_v1_send_app_id(h, appId.c_str());
        ext_foreign_toplevel_handle_v1_send_identifier(h, title.c_str());
        ext_foreign_toplevel_handle_v1_send_done(h);
        handles_[n].push_back(h);
    }
    static int OnCommand(int fd, uint32_t, void *data) {
        auto *self = static_cast<ListServer *>(data);
        char c;
        if (read(fd, &c, 1) != 1) return 0;
        if (c >= 'a' && c <= 'j') {
            self->open_[c - 'a'] = true;
            for (wl_resource *list : self->lists_) self->Announce(list, c - 'a');
        } else if (c >= 'A' && c <= 'J') {
            int n = c - 'A';
            self->open_[n] = false;
            for (wl_resource *h : self->handles_[n]) ext_foreign_toplevel_handle_v1_send_closed(h);
            self->handles_[n].clear();
        }
        return 0;
    }
    static void Destroy(wl_client *, wl_resource *r) { wl_resource_destroy(r); }
    static void Stop(wl_client *, wl_resource *r) { ext_foreign_toplevel_list_v1_send_finished(r); }
    static constexpr struct ext_foreign_toplevel_list_v1_interface kListImpl = {.stop = Stop, .destroy = Destroy};
    static constexpr struct ext_foreign_toplevel_handle_v1_interface kHandleImpl = {.destroy = Destroy};

    wl_display *display_ = nullptr;
    int commands_[2] = {-1, -1};
    std::atomic<bool> quit_{false};
    std::thread thread_;
    std::vector<wl_resource *> lists_;            // bound lists
    bool open_[10] = {};                          // windows open now
    std::vector<wl_resource *> handles_[10];      // each window's handles
};

std::vector<desktop::Notice> Collect(std::chrono::milliseconds limit, size_t want) {
    std::vector<desktop::Notice> got;
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end && got.size() < want) {
        for (const desktop::Notice &n : desktop::TakeNotices()) got.push_back(n);
        std::this_thread::sleep_for(10ms);
    }
    return got;
}

TEST(CommonWindowList, AnnouncesWindowsOpenedWhileWatching) {
    unsetenv("DISPLAY");  // no X11 twins to look for
    testsupport::TempDir runtime;
    ListServer server(runtime.path());
    server.Open(1);  // open before watching: not news
    std::this_thread::sleep_for(100ms);
    setenv("WAYLAND_DISPLAY", "wayland-ext", 1);
    desktop::StartWatching();
    ASSERT_TRUE(desktop::SeesEveryWindow()) << "the common list was not taken up";

    server.Open(2);
    auto got = Collect(5s, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].created);
    uint32_t id = got[0].id;
    EXPECT_TRUE(desktop::IsLocalWindow(id));
    EXPECT_EQ(desktop::WindowTitle(id), "window 2");
    EXPECT_EQ(desktop::WindowClass(id), "org.example.w2");
    EXPECT_EQ(desktop::WindowOwner(id), 0) << "this list names no process";
    EXPECT_FALSE(desktop::PostToWindow(id, WM_CLOSE, 0, 0)) << "this list cannot close a window";
    EXPECT_TRUE(desktop::ApplyShowCode(id, SW_SHOWMINNOACTIVE)) << "the compositor decides; nothing fails";

    server.Close(2);
    server.Close(1);
    got = Collect(5s, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FALSE(got[0].created);
    EXPECT_EQ(got[0].id, id);
    // The server sent both closes at once.
    EXPECT_TRUE(Collect(300ms, 1).empty()) << "a window open before watching began was announced";
    EXPECT_EQ(desktop::WindowTitle(id), "window 2") << "a closed window's title still answers";
}

}  // namespace
