// What the scheduler keeps of its runs, per task file, and the runs that go
// on without the scheduler that started them: followed by a later one,
// their outcome unknown once their process is gone, their output kept
// within its cap. Real programs; the process ends as the layer reports them.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "fixture.h"

// The test's environment, including any WINDIR the test has set, is handed to the shell spawned in
// StartHolding.
extern char **environ;

namespace {

namespace fs = std::filesystem;

// A daily task over all months, its time given as 600 minutes (the measure in which LoadTasks
// gives 07:45 as 465), shown minimised without activation.
Task MakeTask(const std::string &title, const std::string &command) {
    Task t;
    t.title = title;
    t.command = command;
    t.time = 600;
    t.period = PERIOD_DAILY;
    t.months = kAllMonths;
    t.show = SW_SHOWMINNOACTIVE;
    return t;
}

// Reads in binary mode, so sizes and contents compare byte for byte with what the tests wrote.
std::string Slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Spit(const std::string &path, const std::string &text) {
    // Parent directories are created first, so state files can be planted before any scheduler has
    // made its directory.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Turns the message loop and reports ended processes until done() or 20 s.
template <class Done>
bool Pump(Done done) {
    // A single deadline for the whole wait; a wait that runs past it returns false, and the
    // caller's ASSERT reports it.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
        win16::ReportEndedProcesses();
        // A short sleep keeps the loop from spinning while a child process runs.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The --list output as of the scheduler's current time; whatever goes to the error stream is
// dropped.
std::string Listing() {
    std::ostringstream out, err;
    ListTasks(out, err, SchedulerTime());
    return out.str();
}

std::string ShownOutput(const std::string &title) {
    std::ostringstream out, err;
    ShowOutput(title, out, err);
    // The error stream is appended, so a refusal or an error also shows up in the string under
    // comparison.
    return out.str() + err.str();
}

// The task's row of --list, blanks squeezed.
std::string Row(const std::string &listing, const std::string &title) {
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string word, row;
        std::vector<std::string> all;
        while (words >> word) all.push_back(word);
        // The title is taken as the third blank-separated word, and a row needs more than three
        // words to count; a title that contains blanks therefore never matches.
        if (all.size() > 3 && all[2] == title) {
            for (const auto &w : all) row += (row.empty() ? "" : " ") + w;
            return row;
        }
    }
    // A marker that no expected text contains, so a find() on it fails and the assertion prints
    // the listing.
    return "<none>";
}

class StateTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // Each ended process is counted before the scheduler hears of it, so a test can wait for
        // the count to rise.
        win16::SetProcessEndHook([this](HINSTANCE h) {
            ++ended;
            TaskProcessEnded(h);
        });
    }
    // Starts the task and waits for its end.
    void RunToEnd(const Task &task) {
        // The count is taken before the start, so a process that ended earlier cannot satisfy this
        // wait.
        int before = ended;
        RunTask(nullptr, task);
        ASSERT_TRUE(Pump([&] { return ended > before; })) << task.title << " did not end";
    }
    // A program started the way the scheduler starts a task, writing into
    // an output file it holds, and not this scheduler's: the process of
    // a run an earlier scheduler left going.
    pid_t StartHolding(const std::string &outputPath, const std::string &script) {
        // O_CLOEXEC keeps this descriptor out of the child; the child gets the file only through
        // the dup2 onto its stdout and stderr, and the new descriptors do not carry the flag.
        int fd = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0);
        // A flock lock belongs to the open file description, which the child's stdout and stderr
        // share, so the shared lock stays held for as long as the child lives.
        flock(fd, LOCK_SH);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fd, 1);
        posix_spawn_file_actions_adddup2(&actions, fd, 2);
        const char *argv[] = {"sh", "-c", script.c_str(), nullptr};
        pid_t pid = 0;
        EXPECT_EQ(posix_spawnp(&pid, "sh", &actions, nullptr, const_cast<char **>(argv), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // Closing the parent's copy leaves the child's descriptors and the lock in place.
        close(fd);
        return pid;
    }
    // A record line of last-runs for a run going on in process pid.
    static std::string RunningLine(const std::string &title, std::time_t start, pid_t pid) {
        win16::ProcessIdentity id;
        // IdentifyProcess is asked while the process still lives, which is why Gone's line is
        // built before the kill.
        EXPECT_TRUE(win16::IdentifyProcess(pid, &id));
        // The pid is written with its start time, in the order the scheduler's record line uses.
        return title + " " + std::to_string(start) + " running " + std::to_string(id.pid) + " " +
               std::to_string(id.startTime) + "\n";
    }
    int ended = 0;
};

TEST_F(StateTest, EachTaskFileKeepsItsOwnRunsOutputsAndScans) {
    // Two Windows directories, a task `Same' in each.
    const std::string tasks = "[Options]\nErrorLevel=2\n[Tasks]\nSame=0xfff,0x7f,06:00,00,2,7,0,true\n";
    WriteFile("TIKORA.INI", tasks);
    testsupport::TempDir other("tikora-other");
    Spit(other / "TIKORA.INI", tasks);
    Spit(other / "WIN.INI", ReadFile("WIN.INI"));
    // Nonzero, unlike the 0 that the store tests set to have reports shown in boxes.
    ErrorLevel = 2;

    // Exit status 3 is what makes this run read as "failed (3)".
    RunToEnd(MakeTask("Same", "sh -c \"echo from A; exit 3\""));
    RecordLastScan(now);
    // Pointing WINDIR elsewhere makes the scheduler use the other TIKORA.INI and its own state.
    setenv("WINDIR", other.path().c_str(), 1);
    SetTime(2026, 12, 16, 9, 30);
    RunToEnd(MakeTask("Same", "sh -c \"echo from B\""));
    RecordLastScan(now);

    struct Case {
        std::string windir, output, lastRun;
        int scanHour;
    };
    const Case cases[] = {{dir_, "from A\n", "2026-12-16 08:00 failed (3)", 8},
                          {other.path(), "from B\n", "2026-12-16 09:30 ok", 9}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.windir);
        setenv("WINDIR", c.windir.c_str(), 1);
        win16::ProfileNewTurn();
        EXPECT_EQ(ShownOutput("Same"), c.output);
        EXPECT_NE(Row(Listing(), "Same").find(c.lastRun), std::string::npos) << Listing();
        std::time_t scan = 0;
        ASSERT_TRUE(ReadLastScan(&scan));
        // The scan time in seconds, divided by 3600 and taken modulo 24, gives the hour of day: 8
        // for the first scheduler's scan and 9 for the second's.
        EXPECT_EQ(scan / 3600 % 24, c.scanHour) << "one scheduler's scan is not the other's";
    }
    setenv("WINDIR", dir_.c_str(), 1);
    // One directory per task file, named from its path.
    std::vector<std::string> names;
    // Every directory under state/tikora counts, so a stray third directory would also fail the
    // comparison.
    for (const auto &e : fs::directory_iterator(Path("state/tikora")))
        if (e.is_directory()) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    // Canonical paths are used because the directory name comes from the resolved path of the task
    // file.
    std::vector<std::string> expected{StateName(fs::canonical(dir_) / "TIKORA.INI"),
                                      StateName(fs::canonical(other.path()) / "TIKORA.INI")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

TEST_F(StateTest, ATaskFilesDirectoryIsNamedReadablyFromItsPath) {
    struct Case {
        const char *name, *path, *dir;
    };
    // The leading slash is dropped and each slash becomes a dash, so a literal dash, a blank, a
    // percent sign, a leading dot and every byte beyond ASCII are percent-encoded byte by byte,
    // which keeps names unambiguous and not hidden.
    const Case cases[] = {
        {"plain", "/home/ann/.config/tikora/TIKORA.INI", "home-ann-.config-tikora-TIKORA.INI"},
        {"a dash is not a slash", "/srv/a-b/TIKORA.INI", "srv-a%2Db-TIKORA.INI"},
        {"blanks and percent signs", "/x y/100%/TIKORA.INI", "x%20y-100%25-TIKORA.INI"},
        {"not hidden", "/.hidden/TIKORA.INI", "%2Ehidden-TIKORA.INI"},
        {"not ASCII", "/home/j\xc3\xb6rg/TIKORA.INI", "home-j%C3%B6rg-TIKORA.INI"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StateName(c.path), c.dir);
    }
    // A 300-character component: the name must stay within 200 bytes, yet two paths that differ
    // only past that length must still get different names.
    std::string deep = "/" + std::string(300, 'd');
    EXPECT_LE(StateName(deep + "/TIKORA.INI").size(), 200u);
    EXPECT_NE(StateName(deep + "/TIKORA.INI"), StateName(deep + "x/TIKORA.INI"));
}

TEST_F(StateTest, WhatAnEarlierVersionKeptMovesOnceToTheFirstTaskFileStarted) {
    const std::string ini = "[Options]\nErrorLevel=2\n[Tasks]\nOld=0xfff,0x7f,07:30,00,2,7,0,true\n";
    WriteFile("TIKORA.INI", ini);
    const std::string root = Path("state/tikora");
    // The earlier layout, with files directly under state/tikora rather than in a per-file
    // directory.
    Spit(root + "/last-runs", "Old 1797406200 failed 3\n");
    Spit(root + "/last-scan", "1797406260\n");
    Spit(root + "/Old.output", "kept before\n");
    // Read where it lies until a scheduler moves it.
    EXPECT_NE(Row(Listing(), "Old").find("failed (3)"), std::string::npos) << Listing();

    // Starting the scheduler moves each of the three files into this task file's own directory.
    Start(ini);
    for (const char *name : {"last-runs", "last-scan", "Old.output"}) {
        EXPECT_FALSE(fs::exists(root + "/" + name)) << name;
        EXPECT_TRUE(fs::exists(StateDirectory() + "/" + name)) << name;
    }
    EXPECT_EQ(ShownOutput("Old"), "kept before\n");
    EXPECT_NE(Row(Listing(), "Old").find("2026-12-16 07:30 failed (3)"), std::string::npos) << Listing();
    std::time_t scan = 0;
    ASSERT_TRUE(ReadLastScan(&scan));
    // The scan time comes through unchanged, to the second.
    EXPECT_EQ(scan, 1797406260);

    // Another task file finds nothing of it.
    testsupport::TempDir other("tikora-other");
    setenv("WINDIR", other.path().c_str(), 1);
    EXPECT_TRUE(ReadLastRuns().empty());
    // The moved state belongs to the first task file alone, so a different WINDIR finds neither
    // runs nor a scan.
    EXPECT_FALSE(ReadLastScan(&scan));
    setenv("WINDIR", dir_.c_str(), 1);
}

TEST_F(StateTest, AtStartARunWhoseProcessIsGoneHasAnUnknownOutcome) {
    const std::string ini = "[Options]\nErrorLevel=2\n[Tasks]\n"
                            "Gone=0xfff,0x7f,06:00,00,2,7,0,true\nOld=0xfff,0x7f,06:00,00,2,7,0,true\n"
                            "Alive=0xfff,0x7f,06:00,00,2,7,0,true\nDone=0xfff,0x7f,06:00,00,2,7,0,true\n";
    WriteFile("TIKORA.INI", ini);
    std::string dir = StateDirectory();
    // 70000 bytes, more than the 65536 the output cap keeps.
    const std::string big(70000, 'x');
    // Gone: its process ended unseen, after writing more than is kept.
    pid_t gone = StartHolding(Path("gone.output"), "exec sleep 30");
    std::string goneLine = RunningLine("Gone", 1797408000, gone);
    kill(gone, SIGKILL);
    // Reaping the process means its pid no longer names a live process.
    waitpid(gone, nullptr, 0);
    // 70000 + 9 = 70009 bytes; keeping the last 65536 cuts the first 70009 − 65536 = 4473.
    Spit(dir + "/Gone.output", big + "\nthe end\n");
    // Alive: goes on, holding its output.
    Spit(dir + "/Alive.output", big);
    pid_t alive = StartHolding(dir + "/Alive.output", "echo still here; exec sleep 30");
    // The wait ends once "still here\n" has landed: 70000 + 11 = 70011 bytes.
    ASSERT_TRUE(Pump([&] { return Slurp(dir + "/Alive.output").size() == 70011; }));
    // Old's line has no pid or start time, the form an earlier version wrote.
    Spit(dir + "/last-runs", goneLine + "Old 1797408000 running\n" + RunningLine("Alive", 1797408000, alive) +
                                 "Done 1797408000 ok\n");

    EXPECT_NE(Row(Listing(), "Gone").find("2026-12-16 08:00 unknown"), std::string::npos)
        << "--list shows the outcome unknown before any scheduler started: " << Listing();
    EXPECT_NE(Row(Listing(), "Alive").find("2026-12-16 08:00 running"), std::string::npos) << Listing();
    // At start, each running record whose process is gone or cannot be named becomes unknown, and
    // its output is cut to the cap.
    Start(ini);
    auto runs = ReadLastRuns();
    EXPECT_EQ(LastRunText(runs["Gone"]), "2026-12-16 08:00 unknown");
    EXPECT_EQ(LastRunText(runs["Old"]), "2026-12-16 08:00 unknown") << "an earlier version's run";
    EXPECT_EQ(LastRunText(runs["Alive"]), "2026-12-16 08:00 running");
    EXPECT_EQ(LastRunText(runs["Done"]), "2026-12-16 08:00 ok");
    EXPECT_EQ(Slurp(dir + "/Gone.output"),
              "[Tikora kept the last 65536 of 70009 bytes; the first 4473 were cut.]\n" + big.substr(4473) +
                  "\nthe end\n");
    // Alive still holds its file, so the file keeps its full 70011 bytes.
    EXPECT_EQ(Slurp(dir + "/Alive.output").size(), 70000u + 11) << "not cut while its process writes";
    const std::string cut = "[Tikora kept the last 65536 of 70011 bytes; the first 4475 were cut.]\n";
    // Showing the output applies the cap on the fly: 70011 − 65536 = 4475 bytes are left out.
    EXPECT_EQ(ShownOutput("Alive").substr(0, cut.size()), cut) << "what it has written so far";

    kill(alive, SIGKILL);
    waitpid(alive, nullptr, 0);
    // Once Alive's process has been killed and reaped, following it marks the run unknown and cuts
    // the file in place.
    KeepFollowing();
    EXPECT_EQ(LastRunText(ReadLastRuns()["Alive"]), "2026-12-16 08:00 unknown");
    EXPECT_EQ(Slurp(dir + "/Alive.output"), cut + big.substr(4475) + "still here\n");
    for (const char *title : {"Gone", "Old", "Alive"})
        EXPECT_NE(Row(Listing(), title).find("08:00 unknown"), std::string::npos) << title;
    // None of these outcomes is reported in a box.
    EXPECT_TRUE(boxes.empty());
}

TEST_F(StateTest, AnOutputStillWrittenGivesBackItsDiskAndIsCutOnceLetGo) {
    ErrorLevel = 2;
    const std::string pidFile = Path("pid");
    // Writes 8 MB, then goes on holding its output; a descendant writes
    // once it has ended.
    const std::string go = Path("go");
    // $$ names the shell, and exec keeps that pid for sleep. The output is 8000000 x's, a newline
    // and "written\n", 8000009 bytes in all, while the background loop waits for the go file
    // before writing "late".
    RunTask(nullptr, MakeTask("Writer", "sh -c \"echo $$ > " + pidFile +
                                            "; head -c 8000000 /dev/zero | tr '\\\\0' x; echo; echo written; "
                                            "(while [ ! -e " + go + " ]; do sleep 0.05; done; echo late) & "
                                            "exec sleep 30\""));
    std::string path = OutputPath("Writer");
    struct stat st {};
    ASSERT_TRUE(Pump([&] { return stat(path.c_str(), &st) == 0 && st.st_size >= 8000009; }));
    KeepFollowing();
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // 2 << 20 is 2 MiB. The file keeps its 8000009-byte size, but the blocks before the kept end
    // must be given back, leaving it mostly holes.
    EXPECT_LT(st.st_blocks * 512, 2 << 20) << "the blocks before the kept end are given back";
    std::string shown = ShownOutput("Writer");
    EXPECT_EQ(shown.substr(0, shown.find('\n') + 1),
              "[Tikora kept the last 65536 of 8000009 bytes; the first 7934473 were cut.]\n");
    EXPECT_EQ(shown.substr(shown.size() - 9), "\nwritten\n");

    // SIGTERM goes to the exec'd sleep, which ends the task; the background subshell lives on and
    // still holds the output.
    kill(std::stoi(ReadFile("pid")), SIGTERM);
    ASSERT_TRUE(Pump([&] { return ended == 1; }));
    // The log names signal 15 and ends with the output's last line.
    EXPECT_EQ(LogMessages().back(), "Task `Writer' killed by signal 15 (TERM): written.");
    // The descendant still holds it: not cut yet.
    KeepFollowing();
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 8000009);
    // Creating the go file lets the descendant write "late\n" (5 bytes, 8000014 in all) and exit.
    Spit(go, "");
    ASSERT_TRUE(Pump([&] {
        // Following is repeated on every turn, because the cut happens only once no process holds
        // the file.
        KeepFollowing();
        return Slurp(path).rfind("[Tikora kept the last 65536 of 8000014 bytes", 0) == 0;
    })) << "cut once the descendant let it go";
    EXPECT_EQ(Slurp(path).substr(Slurp(path).size() - 14), "\nwritten\nlate\n");
}

}  // namespace
