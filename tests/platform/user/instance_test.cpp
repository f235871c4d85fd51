// The first-instance lock: a second holder is refused while the first lives,
// and the lock is free again the moment the holder dies, however it dies.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fixture.h"

using namespace usertest;

namespace {

class InstanceTest : public UserTest {};

// Starts a process that takes the lock and keeps it until killed.
pid_t Holder(const char *app) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        char ok = win16::AcquireInstanceLock(app) ? '1' : '0';
        if (write(ready[1], &ok, 1) != 1) _exit(2);
        for (;;) pause();
    }
    close(ready[1]);
    char ok = 0;
    if (read(ready[0], &ok, 1) != 1 || ok != '1') {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    close(ready[0]);
    return pid;
}

TEST_F(InstanceTest, SecondAcquireFailsUntilTheHolderDies) {
    setenv("DISPLAY", ":42", 1);
    pid_t holder = Holder("Tikora");
    ASSERT_GT(holder, 0);
    EXPECT_FALSE(win16::AcquireInstanceLock("Tikora"));
    EXPECT_EQ(access((windowsDir + "/.tikora.instance").c_str(), F_OK), 0);
    kill(holder, SIGKILL);  // a crash: nobody cleans up
    waitpid(holder, nullptr, 0);
    EXPECT_TRUE(win16::AcquireInstanceLock("Tikora"));
}

TEST_F(InstanceTest, OneLockPerWindowsDirectoryWhateverTheDisplay) {
    struct Case {
        const char *name;
        const char *display;  // unset when null
        const char *app;
        bool acquired;
    };
    const Case cases[] = {
        {"the same display", ":42", "Tikora", false},
        {"another display", ":43", "Tikora", false},
        {"another host's display", "remote:0.0", "Tikora", false},
        {"no display", nullptr, "Tikora", false},
        {"another program", ":42", "OtherProgram", true},
    };
    const char *display = getenv("DISPLAY");
    std::string kept = display ? display : "";
    setenv("DISPLAY", ":42", 1);
    pid_t holder = Holder("Tikora");
    ASSERT_GT(holder, 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.display)
            setenv("DISPLAY", c.display, 1);
        else
            unsetenv("DISPLAY");
        EXPECT_EQ(win16::AcquireInstanceLock(c.app), c.acquired);
    }
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    if (display)
        setenv("DISPLAY", kept.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

}  // namespace
