// A started program's descendants after the program itself has ended: this
// process adopts them (child subreaper), still knows whose they are, and
// reaps them without reporting them as instances. A test program of its
// own, because becoming a subreaper cannot be undone.
#include <signal.h>
#include <sys/wait.h>

#include <fstream>

#include "kernel_test_support.h"

using namespace kerneltest;

namespace {

pid_t ParentOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    size_t close = line.rfind(')');
    if (close == std::string::npos) return -1;
    char state;
    long ppid = -1;
    sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid);
    return pid_t(ppid);
}

class Orphans : public KernelTest {};

TEST_F(Orphans, DescendantOfAnEndedProgramIsAdoptedMappedAndReaped) {
    win16::AdoptOrphans();
    std::string pidFile = windir_ / "pid";
    HINSTANCE h = WinExec(("sh -c \"sleep 30 & echo $! > " + pidFile + "\"").c_str(), SW_SHOWNORMAL);
    ASSERT_GE(Value(h), 32u);
    pid_t orphan = pid_t(std::stol("0" + WaitForLine(pidFile)));
    ASSERT_GT(orphan, 0);
    ASSERT_TRUE(WaitForEnd(h));  // the shell ended, the sleep lives on
    EXPECT_EQ(ParentOf(orphan), getpid());
    EXPECT_EQ(win16::InstanceOfProcess(orphan), h);

    ASSERT_EQ(kill(orphan, SIGTERM), 0);
    // Reaping collects it, and reports no instance for it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Exists("/proc/" + std::to_string(orphan)) && std::chrono::steady_clock::now() < deadline) {
        for (HINSTANCE ended : win16::ReapEndedInstances()) EXPECT_NE(ended, h);
        pollfd p{win16::ChildExitDescriptor(), POLLIN, 0};
        poll(&p, 1, 100);
    }
    EXPECT_FALSE(Exists("/proc/" + std::to_string(orphan))) << "the adopted process was left a zombie";
}

}  // namespace
