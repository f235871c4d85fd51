// WinExec: started programs, truthful failure codes, reaping, and which
// instance a process belongs to.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "kernel_test_support.h"

using namespace kerneltest;

namespace {

// Fixture for WinExec tests; each test inherits its own empty Windows directory from KernelTest,
// and Script writes programs into it.
class Exec : public KernelTest {
protected:
    // Writes text into the test's Windows directory with the given mode and returns the full path,
    // so a command can name the file directly. The default mode is executable; failure cases pass
    // 0644 to get a file that exists but cannot be run.
    std::string Script(const std::string &name, const std::string &text, mode_t mode = 0755) {
        std::string path = windir_ / name;
        WriteText(path, text, mode);
        return path;
    }
};

TEST_F(Exec, StartedProgramGetsHandleAndIsReportedWhenItEnds) {
    // A handle below 32 is a failure code, so every successful start is checked as a value of at
    // least 32.
    HINSTANCE h = WinExec("/bin/true", SW_SHOWMINIMIZED);
    ASSERT_GE(Value(h), 32u);
    win16::ExecRecord record{};
    ASSERT_TRUE(win16::FindExecRecord(h, &record));
    EXPECT_EQ(record.instance, h);
    EXPECT_EQ(record.show, UINT(SW_SHOWMINIMIZED));
    EXPECT_GT(record.pid, 0);
    // WaitForEnd reaps through ReapEndedInstances. The record is looked up again afterwards
    // because the copy taken above was filled before the program ended.
    ASSERT_TRUE(WaitForEnd(h));
    ASSERT_TRUE(win16::FindExecRecord(h, &record));
    EXPECT_TRUE(record.ended);
    // status holds a raw wait status, decoded with the wait.h macros; /bin/true exits with 0.
    EXPECT_TRUE(WIFEXITED(record.status) && WEXITSTATUS(record.status) == 0);
    // Reaped: no zombie of it is left.
    EXPECT_EQ(waitpid(record.pid, nullptr, WNOHANG), -1);
    // Reported once only.
    for (HINSTANCE again : win16::ReapEndedInstances()) EXPECT_NE(again, h);
}

TEST_F(Exec, OutputGoesToTheGivenFileInOrderAndTheStatusIsKept) {
    std::string path = windir_ / "output";
    // O_APPEND sends every write to the current end of the file, so the program's stdout and
    // stderr lines land in the order they were written.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // The quoted part reaches sh as one -c argument. The sleep keeps the program running after the
    // caller closes its descriptor below, so out2 can only arrive through the program's own copy.
    // Exit code 5 shows the status is kept.
    HINSTANCE h = win16::ExecWithOutput("sh -c \"echo out; echo err >&2; sleep 0.2; echo out2; exit 5\"",
                                        SW_SHOWNORMAL, fd);
    // The caller lets its copy go at once: the program keeps writing.
    close(fd);
    ASSERT_GE(Value(h), 32u);
    ASSERT_TRUE(WaitForEnd(h));
    // err appears between the two stdout lines, so stderr goes to the same file.
    EXPECT_EQ(ReadText(path), "out\nerr\nout2\n");
    win16::ExecRecord record{};
    ASSERT_TRUE(win16::FindExecRecord(h, &record));
    EXPECT_TRUE(WIFEXITED(record.status) && WEXITSTATUS(record.status) == 5);
    // A failed start says why, and writes nothing.
    fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    // The descriptor is opened again without O_CREAT because the file already exists. Code 2 is
    // the value expected when the program is not found.
    EXPECT_EQ(Value(win16::ExecWithOutput("no-such-program-anywhere", SW_SHOWNORMAL, fd)), 2u);
    close(fd);
    EXPECT_EQ(ReadText(path), "out\nerr\nout2\n");
}

TEST_F(Exec, AProcessIsKnownAgainByItsIdentity) {
    // sleep 30 outlives every check here; SIGKILL below ends it so the test does not wait.
    HINSTANCE h = WinExec("sleep 30", SW_SHOWNORMAL);
    ASSERT_GE(Value(h), 32u);
    win16::ExecRecord record{};
    ASSERT_TRUE(win16::FindExecRecord(h, &record));
    win16::ProcessIdentity identity;
    // IdentifyProcess pairs the pid with a start time. ProcessRunning compares both, so a pid
    // taken over by a later process is not mistaken for this one.
    ASSERT_TRUE(win16::IdentifyProcess(record.pid, &identity));
    EXPECT_EQ(identity.pid, record.pid);
    EXPECT_TRUE(win16::ProcessRunning(identity));
    win16::ProcessIdentity reused = identity;
    reused.startTime += 1;  // the same id, given to a process started later
    EXPECT_FALSE(win16::ProcessRunning(reused));
    ASSERT_EQ(kill(record.pid, SIGKILL), 0);
    ASSERT_TRUE(WaitForEnd(h));
    // Once WaitForEnd has reaped the process its pid names nothing, so both the running check and
    // a fresh IdentifyProcess fail.
    EXPECT_FALSE(win16::ProcessRunning(identity)) << "collected: gone";
    EXPECT_FALSE(win16::IdentifyProcess(record.pid, &identity));
}

TEST_F(Exec, ProgramIsFoundOnPathLikeTheShellFindsIt) {
    TempDir bin;
    // The script writes its own $0 into the file named by its first argument, which records the
    // path it was started under.
    WriteText(bin / "greet", "#!/bin/sh\necho \"$0\" > \"$1\"\n", 0755);
    // PATH begins with a directory that does not exist, so the search has to move past it to find
    // greet in the second entry.
    ScopedEnv path("PATH", ("/nonexistent:" + bin.path() + ":/usr/bin:/bin").c_str());
    std::string out = windir_ / "out";
    HINSTANCE h = WinExec(("greet " + out).c_str(), SW_SHOWNORMAL);
    ASSERT_GE(Value(h), 32u);
    // $0 equals bin/greet, so the program was run by the full path found on PATH.
    EXPECT_EQ(WaitForLine(out), bin / "greet");
    EXPECT_TRUE(WaitForEnd(h));
}

TEST_F(Exec, QuotedWordsReachTheProgramWhole) {
    std::string out = windir_ / "args";
    // Each argument is printed in brackets, then a newline is appended so WaitForLine can tell the
    // line is complete.
    std::string script = Script("args.sh", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$OUT\"\necho >> \"$OUT\"\n");
    // The output path travels in the environment, so the only arguments the script sees are the
    // ones under test.
    ScopedEnv outEnv("OUT", out.c_str());
    // This exercises two blanks after the path, a quoted run with two inner blanks, an empty
    // quoted word, a tab separator, and quotes in the middle of a word. The expected result "[two
    // words][][plain][xy zw]" shows that quotes group and are then removed, "" gives an empty
    // argument, and quoted parts join the unquoted text beside them.
    HINSTANCE h = WinExec((script + "  \"two  words\" \"\" plain\tx\"y z\"w").c_str(), SW_SHOWNORMAL);
    ASSERT_GE(Value(h), 32u);
    EXPECT_EQ(WaitForLine(out), "[two  words][][plain][xy zw]");
    EXPECT_TRUE(WaitForEnd(h));
}

TEST_F(Exec, ShellCommandInQuotesIsOneArgument) {
    std::string out = windir_ / "hello";
    // The redirection sits inside the quotes, so sh receives it as part of its single -c argument
    // rather than having it split off.
    HINSTANCE h = WinExec(("sh -c \"echo hello world > " + out + "\"").c_str(), SW_SHOWNORMAL);
    ASSERT_GE(Value(h), 32u);
    EXPECT_EQ(WaitForLine(out), "hello world");
    EXPECT_TRUE(WaitForEnd(h));
}

TEST_F(Exec, ProgramGetsEnvironmentAndEmptyInput) {
    std::string out = windir_ / "env";
    ScopedEnv marker("KERNEL_TEST_MARKER", "seen");
    // read on an empty input fails with status 1 and leaves line empty. "seen:1:" therefore shows
    // that the environment was inherited and that stdin gives end of file at once.
    HINSTANCE h =
        WinExec(("sh -c \"read line; echo $KERNEL_TEST_MARKER:$?:$line > " + out + "\"").c_str(), SW_SHOWNORMAL);
    ASSERT_GE(Value(h), 32u);
    EXPECT_EQ(WaitForLine(out), "seen:1:");
    EXPECT_TRUE(WaitForEnd(h));
}

TEST_F(Exec, HandlesAreSmallDistinctAndNeverPids) {
    std::vector<HINSTANCE> started;
    // Five programs run at the same time, so none of their handles can have been freed and handed
    // out again.
    for (int i = 0; i < 5; ++i) started.push_back(WinExec("sleep 30", SW_SHOWNORMAL));
    for (size_t i = 0; i < started.size(); ++i) {
        ASSERT_GE(Value(started[i]), 32u);
        EXPECT_LE(Value(started[i]), 0xFFFFu);
        if (i > 0) {
            // Each handle is one more than the one before and all stay in 32..0xFFFF, so handles
            // come from a small counter and are not pids.
            EXPECT_EQ(Value(started[i]), Value(started[i - 1]) + 1);
        }
    }
    for (HINSTANCE h : started) {
        win16::ExecRecord r{};
        ASSERT_TRUE(win16::FindExecRecord(h, &r));
        kill(r.pid, SIGTERM);
        ASSERT_TRUE(WaitForEnd(h));
        ASSERT_TRUE(win16::FindExecRecord(h, &r));
        // The signal shows in the kept status as WIFSIGNALED with SIGTERM, so the record holds the
        // raw wait status and not only an exit code.
        EXPECT_TRUE(WIFSIGNALED(r.status) && WTERMSIG(r.status) == SIGTERM);
    }
}

TEST_F(Exec, ChildExitDescriptorWakesWhenAProgramEnds) {
    int fd = win16::ChildExitDescriptor();
    ASSERT_GE(fd, 0);
    win16::ReapEndedInstances();  // drain what earlier tests left
    HINSTANCE h = WinExec("/bin/true", SW_SHOWNORMAL);
    ASSERT_GE(Value(h), 32u);
    // The descriptor becomes readable when a started program ends; the wait is capped at ten
    // seconds.
    pollfd p{fd, POLLIN, 0};
    int ready;
    // poll is retried when a signal interrupts it, such as the child's own SIGCHLD.
    while ((ready = poll(&p, 1, 10000)) < 0 && errno == EINTR) {
    }
    ASSERT_EQ(ready, 1);
    EXPECT_TRUE(WaitForEnd(h));
    // The descriptor is close-on-exec, so programs started later do not inherit it.
    EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
}

TEST_F(Exec, GrandchildBelongsToTheStartedInstance) {
    std::string pidFile = windir_ / "pid";
    // The shell starts sleep in the background, writes its pid and waits, so the grandchild is
    // alive while it is looked up.
    HINSTANCE h = WinExec(("sh -c \"sleep 30 & echo $! > " + pidFile + "; wait\"").c_str(), SW_SHOWNORMAL);
    ASSERT_GE(Value(h), 32u);
    // The "0" prefix lets stol read a number even when WaitForLine times out with an empty string;
    // the check that follows then fails instead of stol throwing.
    pid_t grandchild = pid_t(std::stol("0" + WaitForLine(pidFile)));
    ASSERT_GT(grandchild, 0);
    EXPECT_EQ(win16::InstanceOfProcess(grandchild), h);
    win16::ExecRecord r{};
    ASSERT_TRUE(win16::FindExecRecord(h, &r));
    EXPECT_EQ(win16::InstanceOfProcess(r.pid), h);
    // Neither this process nor pid 1 was started by WinExec, so both map to no instance.
    EXPECT_EQ(win16::InstanceOfProcess(getpid()), nullptr);
    EXPECT_EQ(win16::InstanceOfProcess(1), nullptr);
    // The program leads its own process group, which ends it with all its own.
    EXPECT_EQ(getpgid(r.pid), r.pid);
    // A negative pid signals the whole process group, ending the shell and its sleep together so
    // WaitForEnd can return.
    kill(-r.pid, SIGTERM);
    EXPECT_TRUE(WaitForEnd(h));
}

// Failures and the code each must give.
struct ExecFailure {
    const char *name;
    const char *command;  // "@" stands for the test's directory
    // The value the launch must return, compared with the handle's numeric value.
    unsigned code;
};

// Parameterised over ExecFailure; SetUp creates the files that the failure commands name.
class ExecFails : public Exec, public ::testing::WithParamInterface<ExecFailure> {
protected:
    void SetUp() override {
        // Mode 0644: the file exists but is not executable.
        Script("plain.txt", "not a program\n", 0644);
        // Executable bit set but contents no loader accepts, so only the exec call itself can
        // reject it.
        Script("garbage", std::string("\x01\x02\x03garbage that is no executable", 33), 0755);
        // Executable, but its #! line names an interpreter that does not exist.
        Script("badinterp", "#!/nonexistent/interpreter\n", 0755);
        std::filesystem::create_directory(windir_ / "adir");
    }
};

TEST_P(ExecFails, WithATruthfulCode) {
    std::string command = GetParam().command;
    // Each '@' is replaced in turn, and the search starts again from the beginning after each
    // replacement.
    for (size_t at; (at = command.find('@')) != std::string::npos;) command.replace(at, 1, windir_.path());
    HINSTANCE h = WinExec(command.c_str(), SW_SHOWNORMAL);
    EXPECT_EQ(Value(h), GetParam().code);
    // Codes from 19 up must each come with a text; the WinExecErrorText test below shows that
    // lower codes have none.
    if (Value(h) >= 19) {
        EXPECT_STRNE(win16::WinExecErrorText(Value(h)), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExecFails,
    ::testing::Values(ExecFailure{"EmptyCommand", "   ", 2},
                      ExecFailure{"ProgramNotOnPath", "no-such-program-kernel-test arg", 2},
                      ExecFailure{"MissingFileInExistingDirectory", "@/missing", 2},
                      ExecFailure{"MissingDirectory", "@/nodir/prog", 3},
                      ExecFailure{"FileUsedAsDirectory", "@/plain.txt/prog", 3},
                      ExecFailure{"FileWithoutExecPermission", "@/plain.txt", 19},
                      ExecFailure{"Directory", "@/adir", 11},
                      // Only exec itself can tell: the spawn must hand back its error.
                      ExecFailure{"NotAnExecutableFormat", "@/garbage", 11},
                      ExecFailure{"MissingInterpreter", "@/badinterp", 21},
                      ExecFailure{"UnclosedQuote", "/bin/echo \"abc", 27}),
    [](const auto &info) { return info.param.name; });

// Texts exist for 19 through 31. Code 2 and code 32, the first value a successful handle can take,
// both give the empty string.
TEST(WinExecErrorText, OwnCodesHaveTextsOthersNone) {
    EXPECT_STREQ(win16::WinExecErrorText(19), "Permission denied");
    EXPECT_STREQ(win16::WinExecErrorText(20), "Too many processes");
    EXPECT_STREQ(win16::WinExecErrorText(31), "Could not start program");
    for (unsigned code = 19; code <= 31; ++code) EXPECT_STRNE(win16::WinExecErrorText(code), "") << code;
    EXPECT_STREQ(win16::WinExecErrorText(2), "");
    EXPECT_STREQ(win16::WinExecErrorText(32), "");
}

}  // namespace
