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
    EXPECT_EQ(access((windowsDir + "/.tikora-42.lock").c_str(), F_OK), 0);
    kill(holder, SIGKILL);  // a crash: nobody cleans up
    waitpid(holder, nullptr, 0);
    EXPECT_TRUE(win16::AcquireInstanceLock("Tikora"));
}

TEST_F(InstanceTest, OtherDisplaysAndProgramsHaveTheirOwnLock) {
    setenv("DISPLAY", ":42", 1);
    pid_t holder = Holder("Tikora");
    ASSERT_GT(holder, 0);
    setenv("DISPLAY", ":43", 1);
    EXPECT_TRUE(win16::AcquireInstanceLock("Tikora"));
    setenv("DISPLAY", ":42", 1);
    EXPECT_TRUE(win16::AcquireInstanceLock("OtherProgram"));
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
}

}  // namespace
