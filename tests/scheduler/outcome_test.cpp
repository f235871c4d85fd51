// How a task's run ended, what it wrote, and the runs missed while no
// scheduler ran: real programs, the process ends as the layer reports them.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "fixture.h"

namespace {

// Runs real shell commands as tasks and waits in WaitForLog until their log entries arrive. The
// log, the last-runs record and each task's saved output are then compared with what the run
// should have produced.
class OutcomeTest : public SchedulerTest {
protected:
    void SetUp() override {
        SchedulerTest::SetUp();
        // Registers TaskProcessEnded as the hook for ended processes. The test of the log failure
        // box swaps in a wrapper that records the instance before calling it.
        win16::SetProcessEndHook(TaskProcessEnded);
    }
    // By default the task is daily, runs in all months, starts minimized without activation, and
    // is not one-shot.
    static Task MakeTask(const std::string &title, const std::string &command, int16_t time = 600,
                         int16_t period = PERIOD_DAILY, int16_t oneShot = 0) {
        Task t;
        t.title = title;
        t.command = command;
        t.time = time;
        t.period = period;
        t.months = kAllMonths;
        t.show = SW_SHOWMINNOACTIVE;
        t.oneShot = oneShot;
        return t;
    }
    // Turns the message loop (the output pipes are read there) and reports
    // ended processes until the log has count entries.
    std::vector<std::string> WaitForLog(size_t count) {
        // The 20-second limit ends the wait for a task that never logs, so the caller's EXPECT
        // fails and shows what was logged.
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (LogMessages().size() < count && std::chrono::steady_clock::now() < end) {
            MSG msg;
            while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
            win16::ReportEndedProcesses();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return LogMessages();
    }
    std::string Output(const std::string &title) const {
        // The file is read in binary so bytes compare exactly. A missing file gives an empty
        // string.
        std::ifstream in(OutputPath(title), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// The failure case shows that stderr lines count, that blank and whitespace-only trailing lines
// are skipped, and that a line rewritten by carriage returns keeps only its last part.
TEST_F(OutcomeTest, HowTheProcessEndedIsLoggedWithItsLastLine) {
    struct Case {
        const char *name, *command, *line;
        const char *outcome;  // as --list shows it, after the start's minute
    };
    const Case cases[] = {
        {"failure with output", "sh -c \"echo first line; echo disk is full >&2; printf '\\n  \\n'; exit 3\"",
         "Task `T' failed with exit status 3: disk is full.", "failed (3)"},
        {"failure without output", "false", "Task `T' failed with exit status 1.", "failed (1)"},
        {"killed", "sh -c \"echo about to go; kill -KILL $$\"", "Task `T' killed by signal 9 (KILL): about to go.",
         "signal KILL"},
        {"crashed", "sh -c \"kill -SEGV $$\"", "Task `T' killed by signal 11 (SEGV).", "signal SEGV"},
        {"success", "sh -c \"echo fine; echo warned >&2\"", "Task `T' completed.", "ok"},
        {"carriage returns: what the terminal shows",
         "sh -c \"printf '10%%\\r50%%\\rstuck at 99%%\\r\\n'; exit 2\"",
         "Task `T' failed with exit status 2: stuck at 99%.", "failed (2)"},
        {"a last line with its own full stop gets no second one",
         "sh -c \"echo 'usage: roll FILE'; echo 'the oldest is deleted.'; exit 255\"",
         "Task `T' failed with exit status 255: the oldest is deleted.", "failed (255)"},
        {"colours of a terminal are left out",
         "sh -c \"printf '\\033[1;31merror:\\033[0m disk \\033[33mfull\\033[m\\n'; exit 1\"",
         "Task `T' failed with exit status 1: error: disk full.", "failed (1)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the log lets WaitForLog(2) count only this case's entries.
        std::remove(Path("tikora.log").c_str());
        // ErrorLevel 2 keeps failures to the log alone, so no box interrupts the loop; the final
        // check on boxes relies on this.
        ErrorLevel = 2;
        RunTask(nullptr, MakeTask("T", c.command));
        EXPECT_EQ(WaitForLog(2), (std::vector<std::string>{"Task `T' successfully started.", c.line}));
        auto runs = ReadLastRuns();
        ASSERT_EQ(runs.count("T"), 1u);
        // The last-runs text is the fixture clock's start minute followed by the outcome word.
        EXPECT_EQ(LastRunText(runs["T"]), std::string("2026-12-16 08:00 ") + c.outcome);
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(OutcomeTest, AFailureIsReportedAsErrorLevelSays) {
    struct Case {
        const char *name;
        int16_t level;
        size_t boxes;
        int flash;
    };
    // Level 0 raises a box whose text is the logged line, level 1 only sets FlashFlag, and level 2
    // does neither. The log line is written once in every case.
    const Case cases[] = {{"loud: a box", 0, 1, 0}, {"soft: the icon flashes", 1, 0, 1}, {"off: the log only", 2, 0, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(Path("tikora.log").c_str());
        boxes.clear();
        FlashFlag = 0;
        ErrorLevel = c.level;
        RunTask(nullptr, MakeTask("Broken", "sh -c \"echo no space left >&2; exit 28\""));
        const std::string failure = "Task `Broken' failed with exit status 28: no space left.";
        EXPECT_EQ(WaitForLog(2), (std::vector<std::string>{"Task `Broken' successfully started.", failure}))
            << "logged once";
        ASSERT_EQ(boxes.size(), c.boxes);
        if (c.boxes) EXPECT_EQ(boxes[0].text, failure);
        EXPECT_EQ(FlashFlag, c.flash);
    }
}

TEST_F(OutcomeTest, TheLastLineIsCutWhereACharacterStarts) {
    // 199 bytes, then a two-byte character that would end at byte 201.
    std::string line = std::string(199, 'x') + "\xc3\xa9" + "tail";
    TaskOutput out;
    std::string text = "first\n" + line + "\n\n";
    out.Append(text.data(), text.size());
    // The last line is capped at 200 bytes. Here the cap falls inside the two-byte character, so
    // the cut is at 199 and the character and "tail" are dropped. The trailing empty line is
    // skipped, so this line still counts as last.
    EXPECT_EQ(out.LastLine(), std::string(199, 'x'));
    // 3 << 8 is the wait status for exit code 3, and 0 means success, which yields no failure
    // text. A bare SIGTERM status is a kill by signal 15; with an empty last line there is no
    // colon part.
    EXPECT_EQ(FailureText("T", 3 << 8, "said"), "Task `T' failed with exit status 3: said.");
    EXPECT_EQ(FailureText("T", 0, "said"), "");
    EXPECT_EQ(FailureText("T", SIGTERM, ""), "Task `T' killed by signal 15 (TERM).");
}

TEST_F(OutcomeTest, TheLastLineLeavesOutTerminalEscapesAndEndsWithOneFullStop) {
    struct Case {
        const char *name;
        std::string output, failure;
    };
    const Case cases[] = {
        {"plain", "disk is full\n", "Task `T' failed with exit status 1: disk is full."},
        {"its own full stop", "oldest is deleted.\n", "Task `T' failed with exit status 1: oldest is deleted."},
        {"an ellipsis stays whole", "waiting...\n", "Task `T' failed with exit status 1: waiting..."},
        {"colours (CSI)", "\x1b[1;31mERROR\x1b[0m: no \x1b[38;5;196mspace\x1b[m\n",
         "Task `T' failed with exit status 1: ERROR: no space."},
        {"a full stop before the colour is reset", "\x1b[32mdone.\x1b[0m\n", "Task `T' failed with exit status 1: done."},
        {"a window title (OSC ended by BEL)", "\x1b]0;backup running\x07" "copied 3 files\n",
         "Task `T' failed with exit status 1: copied 3 files."},
        {"a link (OSC ended by ST)", "see \x1b]8;;https://example.org/\x1b\\the log\x1b]8;;\x1b\\\n",
         "Task `T' failed with exit status 1: see the log."},
        {"a character set choice", "\x1b(Bplain\x1b)0 text\n", "Task `T' failed with exit status 1: plain text."},
        {"a line of escapes only is blank", "real line\n\x1b[0m\x1b[K\n", "Task `T' failed with exit status 1: real line."},
        {"an escape cut off at the end", "broken \x1b[31\n", "Task `T' failed with exit status 1: broken."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TaskOutput out;
        out.Append(c.output.data(), c.output.size());
        // 1 << 8 is the wait status for exit code 1, so each case differs only in the last line
        // that FailureText appends.
        EXPECT_EQ(FailureText("T", 1 << 8, out.LastLine()), c.failure);
    }
}

TEST_F(OutcomeTest, TheOutputKeepsTheEndOfWhatWasWrittenInOrder) {
    struct Case {
        const char *name;
        std::vector<std::string> writes;
        std::string file, last;
    };
    // The header lines show the cap at 65536 bytes. "Z" plus big is 65537 bytes, so 1 is cut. big
    // plus "\nend\n" is 65541, so the first 5 go and big.substr(5) remains.
    const std::string big(kOutputCap, 'a');
    const Case cases[] = {
        {"small", {"one\n", "two\n"}, "one\ntwo\n", "two"},
        {"exactly the cap", {big}, big, big.substr(0, 200)},
        {"one byte over, in pieces", {"Z", big},
         "[Tikora kept the last 65536 of 65537 bytes; the first 1 were cut.]\n" + big, big.substr(0, 200)},
        {"wrapped ring", {big, "\nend\n"},
         "[Tikora kept the last 65536 of 65541 bytes; the first 5 were cut.]\n" + big.substr(5) + "\nend\n", "end"},
        {"a character cut by the ring is dropped whole", {"\xc3\xa9" + std::string(kOutputCap - 1, 'b')},
         "[Tikora kept the last 65535 of 65537 bytes; the first 2 were cut.]\n" + std::string(kOutputCap - 1, 'b'),
         std::string(200, 'b')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TaskOutput out;
        for (const std::string &w : c.writes) out.Append(w.data(), w.size());
        EXPECT_EQ(out.FileText(), c.file);
        EXPECT_EQ(out.LastLine(), c.last);
    }
}

TEST_F(OutcomeTest, OutputIsKeptPrivateMergedInOrderAndOnlyTheLastRun) {
    // With umask 0 the 0600 and 0700 modes checked below come from the code itself, not from the
    // process mask.
    mode_t old = umask(0);
    const std::string title = "Daily report/../x y";
    RunTask(nullptr, MakeTask(title, "sh -c \"echo out1; echo err1 >&2; echo out2; exit 0\""));
    WaitForLog(2);
    umask(old);
    EXPECT_EQ(Output(title), "out1\nerr1\nout2\n");
    // The blank and the slashes are percent-encoded, so the title cannot reach outside the state
    // directory.
    EXPECT_EQ(OutputPath(title), StateDirectory() + "/Daily%20report%2F..%2Fx%20y.output");
    struct stat st;
    ASSERT_EQ(stat(OutputPath(title).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    for (const std::string &dir : {StateRoot(), StateDirectory()}) {
        ASSERT_EQ(stat(dir.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << dir;
    }
    ASSERT_EQ(stat((StateDirectory() + "/last-runs").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The log is cleared so WaitForLog(2) waits for the second run's two entries. The output file
    // is then replaced, not appended to.
    std::remove(Path("tikora.log").c_str());
    RunTask(nullptr, MakeTask(title, "sh -c \"echo again\""));
    WaitForLog(2);
    EXPECT_EQ(Output(title), "again\n");
}

TEST_F(OutcomeTest, ALargeWriterIsReadAsItWritesAndKeptWithinTheCap) {
    // 8 MB through the message loop: the pipe is read while the task runs,
    // or the task could never end.
    RunTask(nullptr, MakeTask("Big", "sh -c \"head -c 8000000 /dev/zero | tr '\\\\0' x; echo; echo done\""));
    EXPECT_EQ(WaitForLog(2), (std::vector<std::string>{"Task `Big' successfully started.", "Task `Big' completed."}));
    std::string kept = Output("Big");
    EXPECT_EQ(kept.substr(0, kept.find('\n') + 1),
              "[Tikora kept the last 65536 of 8000006 bytes; the first 7934470 were cut.]\n");
    // The file holds the header line and then exactly kOutputCap bytes of output.
    EXPECT_EQ(kept.size(), kept.find('\n') + 1 + kOutputCap);
    EXPECT_EQ(kept.substr(kept.size() - 6), "\ndone\n");
}

TEST_F(OutcomeTest, ADescendantHoldingTheOutputOpenDoesNotDelayTheEnd) {
    RunTask(nullptr, MakeTask("Spawner", "sh -c \"(sleep 3; echo late) & echo early\""));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForLog(2), (std::vector<std::string>{"Task `Spawner' successfully started.",
                                                       "Task `Spawner' completed."}));
    // The background sleep keeps the pipe open for 3 seconds, yet the end must be logged in under
    // 2. The end therefore follows the shell's exit, not the pipe's close.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(Output("Spawner"), "early\n");
    // When the descendant lets the pipe go, what it wrote joins the run's output.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Output("Spawner") != "early\nlate\n" && std::chrono::steady_clock::now() < end) {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(Output("Spawner"), "early\nlate\n");
}

TEST_F(OutcomeTest, AFailureAfterTheWindowCompletedTheTaskIsStillReported) {
    ErrorLevel = 2;
    // The script writes its pid, sleeps, and only then fails, which leaves time for the window to
    // close first.
    RunTask(nullptr, MakeTask("Viewer", "sh -c \"echo $$ > " + Path("pid") + "; sleep 1; echo lost the display >&2; exit 1\""));
    pid_t pid = 0;
    for (int i = 0; i < 500 && pid == 0; ++i) {
        std::string text = ReadFile("pid");
        // The pid is parsed only once the trailing newline shows the write finished. The loop
        // gives up after 500 tries of 10 ms.
        if (!text.empty() && text.back() == '\n') pid = std::stoi(text);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GT(pid, 0);
    UINT_PTR h = reinterpret_cast<UINT_PTR>(win16::InstanceOfProcess(pid));
    // A window of our own stands for the task's window, which closes first.
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "OutcomeTestWindow";
    RegisterClass(&wc);
    HWND w = CreateWindow("OutcomeTestWindow", "Viewer - doc", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr,
                          nullptr, reinterpret_cast<HINSTANCE>(h), nullptr);
    // The window carries the task's instance and the title "Viewer - doc". The "completed" entry
    // therefore names the window title, while the later failure is still logged under the task's
    // own title.
    OtherWindowDestroyed(w);
    DestroyWindow(w);
    EXPECT_EQ(WaitForLog(3), (std::vector<std::string>{"Task `Viewer' successfully started.",
                                                       "Task `Viewer - doc' completed.",
                                                       "Task `Viewer' failed with exit status 1: lost the display."}));
}

TEST_F(OutcomeTest, ATaskThatEndsWhileTheLogFailureBoxIsUpKeepsItsEnd) {
    // The log cannot be opened: each entry brings up a box (at every
    // ErrorLevel), and the task ends while the first one is up.
    ErrorLevel = 2;
    LogFileName = Path("no-such-directory/tikora.log");
    HINSTANCE endedInstance = nullptr;
    win16::SetProcessEndHook([&](HINSTANCE h) {
        endedInstance = h;
        TaskProcessEnded(h);
    });
    bool inBox = false;
    win16::SetMessageBoxHook([&](HWND, const std::string &text, const std::string &caption, UINT style) {
        boxes.push_back({text, caption, style});
        // inBox makes any box raised from inside this loop return at once, so the loop does not
        // nest itself.
        if (inBox) return IDOK;
        inBox = true;
        // The box's own message loop, turning until the task has ended.
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!endedInstance && std::chrono::steady_clock::now() < end) {
            MSG msg;
            while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
            win16::ReportEndedProcesses();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        inBox = false;
        return IDOK;
    });
    RunTask(nullptr, MakeTask("Quick", "sh -c \"echo went wrong; exit 4\""));
    ASSERT_NE(endedInstance, nullptr) << "the task did not end while the box was up";
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].text, "Not good. Couldn't open your log file.");
    // FindInstance returns 0 for the ended instance.
    EXPECT_EQ(FindInstance(reinterpret_cast<UINT_PTR>(endedInstance)), 0) << "the instance stays in the table";
    auto runs = ReadLastRuns();
    ASSERT_EQ(runs.count("Quick"), 1u);
    // The run's outcome and output are recorded even though the log could not take its entry when
    // the task ended.
    EXPECT_EQ(LastRunText(runs["Quick"]), "2026-12-16 08:00 failed (4)");
    EXPECT_EQ(Output("Quick"), "went wrong\n");
    // Once the log takes entries again, both are in it.
    LogFileName = "tikora.log";
    AppendLog("the log works again");
    EXPECT_EQ(LogMessages(), (std::vector<std::string>{"Task `Quick' successfully started.",
                                                       "Task `Quick' failed with exit status 4: went wrong.",
                                                       "the log works again"}));
}

TEST_F(OutcomeTest, TitlesBecomeFileNamesAndBack) {
    struct Case {
        const char *name;
        std::string title, file;
    };
    const Case cases[] = {
        {"plain", "Backup-2_x.y", "Backup-2_x.y"},
        {"blank and slash", "a b/c", "a%20b%2Fc"},
        {"leading dot", "..", "%2E."},
        {"percent", "100%", "100%25"},
        {"not ASCII", "Sicherung \xc3\xbc", "Sicherung%20%C3%BC"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case must encode to the expected name and decode back to the same title: blank,
        // slash, percent, non-ASCII bytes and a leading dot are escaped.
        std::string file = EncodeTitle(c.title), back;
        EXPECT_EQ(file, c.file);
        ASSERT_TRUE(DecodeTitle(file, &back));
        EXPECT_EQ(back, c.title);
    }
    std::string longTitle(300, '/');
    std::string file = EncodeTitle(longTitle);
    // Escaped, 300 slashes would be 900 characters, but the name stays within 200. It still
    // differs from the name for 301 slashes.
    EXPECT_LE(file.size(), 200u);
    EXPECT_NE(file, EncodeTitle(longTitle + "/")) << "titles that share a long start stay apart";
    // The last runs keep a long title whole.
    RecordLastRun(longTitle, LastRun{now, LastRun::Ok, 0});
    EXPECT_EQ(ReadLastRuns().count(longTitle), 1u);
}

// The first scan after a start, with the last scan of a scheduler before
// recorded as the state file has it.
class CatchUpTest : public OutcomeTest {
protected:
    void Load(const std::string &tasks) {
        // Replaces the whole INI with a [Tasks] section and reloads CurrentTasks from it.
        WriteFile("TIKORA.INI", "[Tasks]\n" + tasks);
        CurrentTasks = LoadTasks();
    }
    // A scheduler that last scanned at `last`, started again now.
    std::vector<std::string> FirstScan(std::time_t last) {
        RecordLastScan(last);
        std::remove(Path("tikora.log").c_str());
        // Setting PreviousMinute to -1 makes this ScanTasks call count as the first scan after a
        // start. The log is cleared so only that scan's entries are returned.
        PreviousMinute = -1;
        ScanTasks(nullptr);
        std::vector<std::string> log = LogMessages();
        return log;
    }
    std::time_t At(int day, int hour, int minute) {
        // Sets the fixture clock to that day and time of the month and returns it as now.
        SetTime(2026, 12, day, hour, minute);
        return now;
    }
};

TEST_F(CatchUpTest, AMissedRunStartsOnceLateWhenAsked) {
    // Started on Wednesday 2026-12-16 at 08:00.
    const std::string tasks =
        "Daily=0xfff,0x7f,07:00,00,2,7,0,sleep 3\n"       // missed every day since the last scan
        "Thursday=0xfff,0x10,07:00,00,3,7,0,sleep 3\n"    // last due on the 10th
        "Fifth=0000,0000,07:00,05,4,7,0,sleep 3\n"        // last due on the 5th: 11 days ago
        "Later=0000,0000,09:00,16,4,7,0,sleep 3\n"        // monthly: not due yet today
        "#log_entry=0xfff,0x7f,07:00,00,2,7,0,missed\n";  // meta tasks never run late
    struct Case {
        const char *name;
        int16_t catchUp;
        int lastMonth, lastDay, lastHour;  // the last scan
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"off", 0, 11, 20, 12, {}},
        {"on: once for many missed days, none older than 7 days", 1, 11, 20, 12,
         {"Task `Daily' started late: due 2026-12-16 07:00.", "Task `Thursday' started late: due 2026-12-10 07:00."}},
        {"on: only what was due after the last scan", 1, 12, 10, 20,
         {"Task `Daily' started late: due 2026-12-16 07:00."}},
        {"on: nothing missed", 1, 12, 16, 7, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The running instances and the state directory are cleared, so each case starts with no
        // recorded scan or run.
        ClearInstances();
        std::filesystem::remove_all(Path("state"));
        CatchUp = c.catchUp;
        Load(tasks);
        SetTime(2026, c.lastMonth, c.lastDay, c.lastHour, 30);
        std::time_t last = now;
        At(16, 8, 0);
        EXPECT_EQ(FirstScan(last), c.log);
    }
}

TEST_F(CatchUpTest, ARunStartedInItsOwnMinuteIsNotLate) {
    // The last scan at 08:14:50, a restart at 08:15:10 and the first scan a
    // minute later: what fell due in the gap is late, what falls due in the
    // scan's own minute is on time.
    struct Case {
        const char *name;
        const char *due;
        int scanMinute, scanSecond;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"due in the scan's minute", "08:16", 16, 10, {"Task `Task' successfully started."}},
        {"due in the scan's minute, scanned at its first second", "08:16", 16, 0,
         {"Task `Task' successfully started."}},
        {"due in the gap", "08:15", 16, 10, {"Task `Task' started late: due 2026-12-16 08:15."}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ClearInstances();
        std::filesystem::remove_all(Path("state"));
        CatchUp = 1;
        Load(std::string("Task=0xfff,0x7f,") + c.due + ",00,2,7,0,sleep 3\n");
        SetTime(2026, 12, 16, 8, 14, 50);
        std::time_t last = now;
        SetTime(2026, 12, 16, 8, c.scanMinute, c.scanSecond);
        EXPECT_EQ(FirstScan(last), c.log);
    }
}

TEST_F(CatchUpTest, NeverTwiceForOneDueTimeAndOneShotsGo) {
    CatchUp = 1;
    Load("Daily=0xfff,0x7f,07:00,00,2,7,0,sleep 3\nOnce=0xfff,0x7f,06:00,00,2,7,1,sleep 3\n");
    std::time_t last = At(14, 12, 0);
    At(16, 8, 0);
    // The one-shot task is deleted right after its late start, so only Daily remains.
    EXPECT_EQ(FirstScan(last), (std::vector<std::string>{"Task `Daily' started late: due 2026-12-16 07:00.",
                                                         "Task `Once' started late: due 2026-12-16 06:00.",
                                                         "Task `Once' deleted."}));
    EXPECT_EQ(TaskTitles(), std::vector<std::string>{"Daily"});
    // Killed before any later scan was recorded, and started again.
    ClearInstances();
    At(16, 8, 5);
    // With the same last scan, the second start finds both due times already served and starts
    // nothing twice.
    EXPECT_EQ(FirstScan(last), std::vector<std::string>{});
    // The next day's run is missed anew.
    last = At(16, 20, 0);
    At(17, 9, 0);
    // The following day's missed 07:00 is a new due time, so Daily starts late again.
    EXPECT_EQ(FirstScan(last), (std::vector<std::string>{"Task `Daily' started late: due 2026-12-17 07:00."}));
}

}  // namespace
