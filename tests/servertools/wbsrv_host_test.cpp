// wbsrv-host with small shell servers under Xvfb: its command line, its
// window, how it stops the server and ends with its status, and what it does
// with each WM_CYCLELOGS. (The real nginx behind it: wbsrv_host_nginx_test.)
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "support.h"
#include "win16/x11.h"

namespace servertools_test {
namespace {

using namespace std::chrono_literals;

const std::filesystem::path kExpected = std::filesystem::path(TIKORA_SOURCE_DIR) / "tests/servertools/expected";
constexpr auto kLong = 20s;  // generous: two busy cores

// ---- command lines that never start a server (expected/wbsrv_host_cases.txt)

struct Case {
    std::string name;               // row name
    std::vector<std::string> args;  // arguments after argv[0]
    std::string stdoutFile;         // expected standard output
    std::string stderrFile;         // expected standard error, time stamps as "T"
    int status = 0;                 // expected exit status
    std::string malformed;          // the row as written when it could not be read
};

std::vector<Case> LoadCases() {
    std::vector<Case> cases;
    for (const TableRow &row : ReadTable(kExpected / "wbsrv_host_cases.txt")) {
        const std::vector<std::string> &f = row.fields;
        Case c;
        if (f.size() != 5) {
            c.name = "MalformedRow" + std::to_string(cases.size() + 1);
            c.malformed = row.line;
        } else {
            c = Case{f[0], SplitWords(f[1]), f[2], f[3], std::stoi(f[4]), ""};
        }
        cases.push_back(c);
    }
    return cases;
}

class WbsrvHostCommandLine : public ::testing::TestWithParam<Case> {
protected:
    TempWindowsDir windir_;
};

TEST_P(WbsrvHostCommandLine, AnswersAsWritten) {
    const Case &c = GetParam();
    ASSERT_TRUE(c.malformed.empty()) << "row needs 5 fields: " << c.malformed;
    RunResult r = RunTool(WBSRV_HOST_PATH, "wbsrv-host", c.args, windir_.path(), /*noDisplay=*/true);
    EXPECT_EQ(r.out, ReadFile(kExpected / c.stdoutFile));
    EXPECT_EQ(Unstamped(r.err), ReadFile(kExpected / c.stderrFile));
    EXPECT_EQ(r.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(Rows, WbsrvHostCommandLine, ::testing::ValuesIn(LoadCases()),
                         [](const auto &info) { return info.param.name; });

// ---- a running host

// A shell server that notes each signal it gets in a file and says "ready"
// there once its traps are set. How it takes QUIT, TERM and INT is given.
std::vector<std::string> ShellServer(const std::filesystem::path &notes, const std::string &onQuit,
                                     const std::string &onTerm = "exit 143", const std::string &onInt = "exit 130") {
    const std::string n = "'" + notes.string() + "'";
    std::string script = "trap 'echo USR1 >> " + n + "' USR1; trap 'echo HUP >> " + n + "' HUP; ";
    script += "trap '" + onQuit + "' QUIT; trap '" + onTerm + "' TERM; trap '" + onInt + "' INT; ";
    script += "echo ready >> " + n + "; while :; do sleep 0.05; done";
    return {"/bin/sh", "-c", script};
}

// The server's pid from the host's first line, "started PROGRAM as process N; ...".
std::string ServerPid(const std::string &err) {
    size_t at = err.find(" as process ");
    if (at == std::string::npos) return "(none)";
    at += 12;
    return err.substr(at, err.find(';', at) - at);
}

std::vector<std::string> HostArgs(std::vector<std::string> options, const std::vector<std::string> &server) {
    std::vector<std::string> argv{WBSRV_HOST_PATH};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("--");
    argv.insert(argv.end(), server.begin(), server.end());
    return argv;
}

class WbsrvHost : public ::testing::Test {
protected:
    // Xvfb starts afresh when its last client leaves, cutting off a client
    // that connects just then: this program stays connected throughout.
    static void SetUpTestSuite() { ASSERT_TRUE(win16::x11::Available()); }

    // Starts the host and waits for its window and the server's "ready".
    void Start(std::unique_ptr<Host> &host, const std::vector<std::string> &argv, const std::string &title) {
        host = std::make_unique<Host>(argv, windir_.path());
        ASSERT_GT(host->pid(), 0);
        ASSERT_NE(host->WaitForWindow(title, kLong), 0u)
            << "host " << host->pid() << ":\n" << host->Err() << "windows:\n" << DescribeWindows();
        ASSERT_TRUE(WaitUntil([&] { return Count(ReadFile(notes_), "ready") > 0; }, kLong)) << host->Err();
    }
    std::string Pid(const Host &h) const { return std::to_string(h.pid()); }
    TempWindowsDir windir_;
    std::filesystem::path notes_ = std::filesystem::path(windir_.path()) / "notes";
};

TEST_F(WbsrvHost, WithoutDisplayRefusesAndStartsNothing) {
    const std::string marker = windir_ / "started";
    RunResult r = RunTool(WBSRV_HOST_PATH, "wbsrv-host", {"--", "touch", marker}, windir_.path(), true);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Unstamped(r.err), ReadFile(kExpected / "wbsrv_host_no_display.txt"));
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(WbsrvHost, ProgramThatCannotStartIsReported) {
    const std::string plain = windir_ / "not-executable";
    std::ofstream(plain) << "#!/bin/sh\n";
    struct Row {
        std::string program;  // the server command
        int status;           // as shells answer
        std::string reason;   // the system's reason
    };
    for (const Row &row : {Row{windir_ / "missing", 127, "No such file or directory"},
                           Row{"no-such-server-program", 127, "No such file or directory"},
                           Row{plain, 126, "Permission denied"}}) {
        RunResult r = RunTool(WBSRV_HOST_PATH, "wbsrv-host", {"--", row.program}, windir_.path());
        EXPECT_EQ(r.status, row.status) << row.program;
        EXPECT_EQ(Unstamped(r.err), "T wbsrv-host: cannot start " + row.program + ": " + row.reason + "\n");
    }
}

// The server ends by itself: the window goes and the host answers its status.
TEST_F(WbsrvHost, EndsWithTheServersStatus) {
    struct Row {
        const char *script;  // the server
        int status;          // the host's exit status
        const char *end;     // how the end is reported
    };
    for (const Row &row : {Row{"sleep 0.3; exit 3", 3, "exited with status 3"},
                           Row{"sleep 0.3; kill -KILL $$", 137, "was ended by signal KILL"}}) {
        Host host(HostArgs({}, {"/bin/sh", "-c", row.script}), windir_.path());
        ASSERT_GT(host.pid(), 0);
        EXPECT_EQ(host.WaitForStatus(kLong), row.status) << row.script;
        EXPECT_TRUE(WaitUntil([&] { return !host.HasWindow(); }, kLong));
        const std::string err = host.Err();
        const std::string pid = ServerPid(err);
        EXPECT_EQ(err.rfind("T wbsrv-host: started /bin/sh as process " + pid + "; window 0x", 0), 0u) << err;
        EXPECT_EQ(err.substr(err.find(" \"")), " \"wbsrv sh\"\nT wbsrv-host: process " + pid + " " + row.end + "\n");
    }
}

// True while pid names a process that has not ended (a zombie has ended).
bool Running(const std::string &pid) {
    std::string stat = ReadFile("/proc/" + pid + "/stat");
    size_t paren = stat.rfind(") ");
    return paren != std::string::npos && stat.size() > paren + 2 && stat[paren + 2] != 'Z';
}

// What the server left running in its process group ends with it.
TEST_F(WbsrvHost, ProcessesTheServerLeavesBehindEndWithIt) {
    const std::filesystem::path helper = windir_ / "helper.pid";
    const std::string script = "sleep 1000 & echo $! > '" + helper.string() + "'; sleep 0.3; exit 3";
    Host host(HostArgs({}, {"/bin/sh", "-c", script}), windir_.path());
    ASSERT_GT(host.pid(), 0);
    EXPECT_EQ(host.WaitForStatus(kLong), 3) << host.Err();
    const std::string pid = ReadFile(helper).substr(0, ReadFile(helper).find('\n'));
    ASSERT_FALSE(pid.empty());
    EXPECT_TRUE(WaitUntil([&] { return !Running(pid); }, kLong)) << "the server's helper " << pid << " still runs";
}

// Killed outright, the host can do nothing itself: the kernel hands the
// server the stop signal, and a new host starts on the same command line.
TEST_F(WbsrvHost, KilledHostTakesItsServerAlong) {
    const std::vector<std::string> argv = HostArgs({}, ShellServer(notes_, "exit 0"));
    std::unique_ptr<Host> host;
    Start(host, argv, "wbsrv sh");
    const std::string server = ServerPid(host->Err());
    ASSERT_TRUE(Running(server)) << host->Err();
    kill(host->pid(), SIGKILL);
    host->WaitForStatus(kLong);
    EXPECT_TRUE(WaitUntil([&] { return !Running(server); }, kLong)) << "server " << server << " outlived its host";

    auto again = std::make_unique<Host>(argv, windir_.path());
    ASSERT_NE(again->WaitForWindow("wbsrv sh", kLong), 0u) << again->Err();
    ASSERT_TRUE(WaitUntil([&] { return Count(ReadFile(notes_), "ready") == 2; }, kLong)) << again->Err();
    EXPECT_EQ(RunTool(HALTWEB_PATH, "haltweb", {}, windir_.path()).status, 0);
    EXPECT_EQ(again->WaitForStatus(kLong), 0) << again->Err();
}

struct StopCase {
    const char *name;                  // row name
    const char *how;                   // haltweb, TERM or INT (to the host), close (WM_DELETE_WINDOW)
    std::vector<std::string> options;  // host options
    const char *onQuit, *onTerm, *onInt;  // the server's traps
    std::vector<std::string> lines;    // the host's report after "started", {pid} for the server
    int status;                        // the host's exit status
};

class WbsrvHostStop : public WbsrvHost, public ::testing::WithParamInterface<StopCase> {};

TEST_P(WbsrvHostStop, StopsTheServerAndAnswersItsStatus) {
    const StopCase &c = GetParam();
    std::unique_ptr<Host> host;
    Start(host, HostArgs(c.options, ShellServer(notes_, c.onQuit, c.onTerm, c.onInt)), "wbsrv sh");
    const std::string how = c.how;
    if (how == "haltweb") {
        EXPECT_EQ(RunTool(HALTWEB_PATH, "haltweb", {}, windir_.path()).status, 0);
    } else if (how == "TERM" || how == "INT") {
        kill(host->pid(), how == "TERM" ? SIGTERM : SIGINT);
    }
    EXPECT_EQ(host->WaitForStatus(kLong), c.status) << host->Err();
    EXPECT_TRUE(WaitUntil([&] { return !host->HasWindow(); }, kLong));
    std::string err = host->Err();
    const std::string server = ServerPid(err);
    std::string expected;
    for (std::string line : c.lines) {
        for (size_t at; (at = line.find("{pid}")) != std::string::npos;) line.replace(at, 5, server);
        expected += "T wbsrv-host: " + line + "\n";
    }
    EXPECT_EQ(err.substr(err.find('\n') + 1), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WbsrvHostStop,
    ::testing::Values(
        StopCase{"HaltwebAsksWithQuit", "haltweb", {}, "exit 0", "exit 143", "exit 130",
                 {"WM_CLOSE received; stopping the server", "sent QUIT to process {pid} to stop",
                  "process {pid} exited with status 0"},
                 0},
        StopCase{"TermToTheHost", "TERM", {}, "exit 4", "exit 143", "exit 130",
                 {"SIGTERM received; stopping the server", "sent QUIT to process {pid} to stop",
                  "process {pid} exited with status 4"},
                 4},
        StopCase{"IntToTheHost", "INT", {}, "exit 5", "exit 143", "exit 130",
                 {"SIGINT received; stopping the server", "sent QUIT to process {pid} to stop",
                  "process {pid} exited with status 5"},
                 5},
        StopCase{"OtherStopSignal", "haltweb", {"--stop-signal", "INT"}, "exit 0", "exit 143", "exit 6",
                 {"WM_CLOSE received; stopping the server", "sent INT to process {pid} to stop",
                  "process {pid} exited with status 6"},
                 6},
        StopCase{"QuitIgnoredThenTerm", "haltweb", {"--stop-timeout", "0.2"}, "", "exit 7", "exit 130",
                 {"WM_CLOSE received; stopping the server", "sent QUIT to process {pid} to stop",
                  "sent TERM to process {pid} (still running 0.2 s later)", "process {pid} exited with status 7"},
                 7},
        StopCase{"BothIgnoredThenKill", "haltweb", {"--stop-timeout=0.2"}, "", "", "exit 130",
                 {"WM_CLOSE received; stopping the server", "sent QUIT to process {pid} to stop",
                  "sent TERM to process {pid} (still running 0.2 s later)",
                  "sent KILL to process {pid} (still running 0.2 s later)", "process {pid} was ended by signal KILL"},
                 137},
        StopCase{"TermAsStopSignalGoesStraightToKill", "haltweb", {"--stop-signal", "TERM", "--stop-timeout", "0.2"},
                 "", "", "exit 130",
                 {"WM_CLOSE received; stopping the server", "sent TERM to process {pid} to stop",
                  "sent KILL to process {pid} (still running 0.2 s later)", "process {pid} was ended by signal KILL"},
                 137}),
    [](const auto &info) { return std::string(info.param.name); });

// Each WM_CYCLELOGS does what its bits ask of the logs that were named; the
// server hears the reopen signal only when a log was moved.
TEST_F(WbsrvHost, CyclesOnlyNamedLogsAndSignalsOnlyAfterAMove) {
    const std::string access = windir_ / "access.log";
    std::unique_ptr<Host> host;
    Start(host, HostArgs({"--access-log", access, "--reopen-signal", "HUP"}, ShellServer(notes_, "exit 0")),
          "wbsrv sh");
    void *library = dlopen(NUDGEWEB_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto nudge = reinterpret_cast<int16_t (*)(int16_t, int16_t)>(dlsym(library, "NUDGEWEB"));
    ASSERT_NE(nudge, nullptr);

    EXPECT_EQ(RunTool(ROLLFILE_PATH, "rollfile", {"-e"}, windir_.path()).status, 0);
    EXPECT_NE(nudge(0, 0), 0);
    EXPECT_EQ(RunTool(ROLLFILE_PATH, "rollfile", {"-a"}, windir_.path()).status, 0);  // no access.log yet
    ASSERT_TRUE(host->WaitForText("nothing was renamed", kLong)) << host->Err();
    std::ofstream(access) << "hits\n";
    EXPECT_EQ(RunTool(ROLLFILE_PATH, "rollfile", {"-ae"}, windir_.path()).status, 0);
    ASSERT_TRUE(host->WaitForText("sent HUP", kLong)) << host->Err();
    ASSERT_TRUE(WaitUntil([&] { return Count(ReadFile(notes_), "HUP") == 1; }, kLong)) << ReadFile(notes_);
    dlclose(library);

    EXPECT_EQ(ReadFile(access + ".001"), "hits\n");
    EXPECT_FALSE(std::filesystem::exists(access));
    const std::string err = host->Err();
    const std::string pid = ServerPid(err);
    EXPECT_EQ(err.substr(err.find('\n') + 1),
              "T wbsrv-host: the error log is not cycled: no --error-log was given\n"
              "T wbsrv-host: WM_CYCLELOGS 0: no log asked for, nothing to do\n"
              "T wbsrv-host: cannot cycle " + access + ": No such file or directory; nothing was renamed\n"
              "T wbsrv-host: cycled " + access + " to " + access + ".001\n"
              "T wbsrv-host: the error log is not cycled: no --error-log was given\n"
              "T wbsrv-host: sent HUP to process " + pid + " to reopen its logs\n");
    EXPECT_EQ(Count(ReadFile(notes_), "USR1"), 0);
}

TEST_F(WbsrvHost, TitleOptionNamesTheWindow) {
    std::unique_ptr<Host> host;
    Start(host, HostArgs({"--title", "wbsrv www.example.org"}, ShellServer(notes_, "exit 0")), "wbsrv www.example.org");
    EXPECT_EQ(RunTool(HALTWEB_PATH, "haltweb", {}, windir_.path()).status, 0);
    EXPECT_EQ(host->WaitForStatus(kLong), 0) << host->Err();
}

// An Xvfb of the test's own, to take away; its display name, or "".
std::string StartPrivateXvfb(pid_t *pid) {
    // Both ends far above 3 and closed at exec, so that only the copy made
    // as the child's descriptor 3 reaches Xvfb.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return "";
    const int readEnd = fcntl(fds[0], F_DUPFD_CLOEXEC, 10);
    const int writeEnd = fcntl(fds[1], F_DUPFD_CLOEXEC, 10);
    close(fds[0]);
    close(fds[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, writeEnd, 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> argv{"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "640x480x24"};
    std::vector<char *> argp;
    for (std::string &a : argv) argp.push_back(a.data());
    argp.push_back(nullptr);
    int rc = posix_spawnp(pid, "Xvfb", &actions, nullptr, argp.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(writeEnd);
    // The number and its line end come in two writes, and Xvfb gives up if
    // the second finds the pipe closed: read up to the line end.
    std::string said;
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (rc == 0 && said.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
        pollfd p{readEnd, POLLIN, 0};
        char buf[16];
        if (poll(&p, 1, 100) <= 0) continue;
        ssize_t n = read(readEnd, buf, sizeof buf);
        if (n <= 0) break;
        said.append(buf, size_t(n));
    }
    close(readEnd);
    if (said.find('\n') == std::string::npos) return "";
    return ":" + said.substr(0, said.find('\n'));
}

// Nothing can reach the server once the display has gone, so it is stopped.
TEST_F(WbsrvHost, StopsTheServerWhenTheDisplayGoes) {
    pid_t xvfb = -1;
    const std::string display = StartPrivateXvfb(&xvfb);
    ASSERT_FALSE(display.empty());
    std::vector<std::string> argv{"env", "DISPLAY=" + display};
    for (const std::string &a : HostArgs({}, ShellServer(notes_, "exit 0"))) argv.push_back(a);
    Host host(argv, windir_.path());
    ASSERT_TRUE(host.WaitForText("started /bin/sh", kLong)) << host.Err();
    ASSERT_TRUE(WaitUntil([&] { return Count(ReadFile(notes_), "ready") > 0; }, kLong));
    kill(xvfb, SIGTERM);
    WaitForExit(xvfb, kLong);
    EXPECT_EQ(host.WaitForStatus(kLong), 0) << host.Err();
    const std::string err = host.Err();
    EXPECT_EQ(err.substr(err.find('\n') + 1),
              "T wbsrv-host: the display went away; stopping the server\n"
              "T wbsrv-host: sent QUIT to process " + ServerPid(err) + " to stop\n"
              "T wbsrv-host: process " + ServerPid(err) + " exited with status 0\n");
}

}  // namespace
}  // namespace servertools_test
