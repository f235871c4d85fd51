// On a real X display: other programs' windows opening and closing, and a
// task's program closing its window, reach the log as the settings ask.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>

#include "fixture.h"

extern char **environ;

namespace {

class DesktopTest : public SchedulerTest {
protected:
    HWND w = nullptr;

    void SetUp() override {
        SchedulerTest::SetUp();
        if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
        WriteFile("TIKORA.INI", "[Options]\nLogging=1\nSysLogging=1\n");
        w = CreateMainWindow(reinterpret_cast<HINSTANCE>(0x5000));
        ShowWindow(w, SW_SHOWMINNOACTIVE);
        std::remove(Path("tikora.log").c_str());
    }
    void TearDown() override {
        if (w && IsWindow(w)) DestroyWindow(w);
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        SchedulerTest::TearDown();
    }
    // Runs the program's loop until done() or a timeout.
    bool PumpUntil(const std::function<bool()> &done, int ms = 10000) {
        QElapsedTimer clock;
        clock.start();
        MSG m;
        while (!done() && clock.elapsed() < ms) {
            if (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&m);
                DispatchMessage(&m);
            } else {
                usleep(5000);
            }
        }
        return done();
    }
    bool Logged(const std::string &line) {
        for (const std::string &m : LogMessages())
            if (m == line) return true;
        return false;
    }
    // The top-level window titled title, once it is on the display.
    HWND FindByTitle(const std::string &title) {
        struct Search {
            std::string title;
            HWND found;
        } search{title, nullptr};
        EnumWindows(
            [](HWND h, LPARAM p) -> BOOL {
                auto *s = reinterpret_cast<Search *>(p);
                char text[256] = {};
                GetWindowText(h, text, sizeof text);
                if (s->title != text) return TRUE;
                s->found = h;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }
};

TEST_F(DesktopTest, TheUsersProgramsAndATasksWindowAreLogged) {
    // A program the user opens and closes.
    pid_t user = 0;
    const char *argv[] = {"xterm", "-T", "Users terminal", nullptr};
    ASSERT_EQ(posix_spawnp(&user, "xterm", nullptr, nullptr, const_cast<char **>(argv), environ), 0);
    ASSERT_TRUE(PumpUntil([&] { return Logged("Application `Users terminal' opened by user."); }))
        << ReadFile("tikora.log");
    HWND userWindow = FindByTitle("Users terminal");
    ASSERT_TRUE(userWindow);
    PostMessage(userWindow, WM_CLOSE, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return Logged("Application `Users terminal' terminated by user."); }))
        << ReadFile("tikora.log");
    waitpid(user, nullptr, 0);

    // A task's program: its window is not the user's, and its closing
    // completes the task under the window's caption.
    Task task;
    task.title = "Terminal task";
    task.command = "xterm -T \"Task window\"";
    task.show = SW_SHOWNOACTIVATE;
    RunTask(nullptr, task);
    ASSERT_TRUE(Logged("Task `Terminal task' successfully started."));
    HWND taskWindow = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (taskWindow = FindByTitle("Task window")) != nullptr; }));
    PumpUntil([] { return false; }, 300);  // the created notice arrives
    PostMessage(taskWindow, WM_CLOSE, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return Logged("Task `Task window' completed."); }))
        << ReadFile("tikora.log");
    PumpUntil([] { return false; }, 1500);  // the process's end follows
    EXPECT_EQ(LogMessages(), (std::vector<std::string>{
                                 "Application `Users terminal' opened by user.",
                                 "Application `Users terminal' terminated by user.",
                                 "Task `Terminal task' successfully started.",
                                 "Task `Task window' completed.",
                             }));
}

TEST_F(DesktopTest, AWindowlessTasksEndIsLoggedUnderItsTitle) {
    Task task;
    task.title = "Quiet script";
    task.command = "sh -c \"sleep 0.2\"";
    RunTask(nullptr, task);
    ASSERT_TRUE(PumpUntil([&] { return Logged("Task `Quiet script' completed."); }))
        << ReadFile("tikora.log");
}

}  // namespace
