/*
 * Tests for starting tasks and the records kept about them. RunTask starts real processes through
 * the win16 layer, logs each start, and shows a box naming the WinExec error text when a start
 * fails. The instance table (AddInstance, FindInstance, RemoveInstance) tracks started instances
 * until TaskProcessEnded or a window notice removes them. Ends reach the scheduler either by
 * polling ReapEndedInstances and calling TaskProcessEnded, or through SetProcessEndHook.
 * OtherWindowCreated and OtherWindowDestroyed sort windows into the scheduler's tasks and the
 * user's programs by their instance.
 */
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "fixture.h"

namespace {

class LaunchTest : public SchedulerTest {
protected:
    Task MakeTask(const std::string &title, const std::string &command, int16_t time = 600,
                  int16_t period = PERIOD_AS_SHOWN) {
        Task t;
        t.title = title;
        t.command = command;
        t.time = time;
        t.period = period;
        // Tasks start minimized and without activation; the time and period defaults only matter
        // where a test passes its own.
        t.show = SW_SHOWMINNOACTIVE;
        return t;
    }
    // Waits for started processes to end and answers their instances.
    std::vector<HINSTANCE> WaitForEnds(size_t count) {
        std::vector<HINSTANCE> ended;
        // At most 500 polls 10 ms apart, about five seconds; the result can hold fewer than count
        // instances if not enough processes end in that time.
        for (int i = 0; i < 500 && ended.size() < count; ++i) {
            for (HINSTANCE h : win16::ReapEndedInstances()) ended.push_back(h);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return ended;
    }
};

TEST_F(LaunchTest, ARealProgramIsStartedLoggedTrackedAndItsEndLogged) {
    std::string out = Path("ran");
    // The double quotes keep the whole sh -c script as one argument, and sh removes the single
    // quotes inside it.
    RunTask(nullptr, MakeTask("Echo", "sh -c \"echo started with 'quotes' > " + out + "\""));
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"Task `Echo' successfully started."});
    std::vector<HINSTANCE> ended = WaitForEnds(1);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ReadFile("ran"), "started with quotes\n") << "the quoted words reach sh as one argument";
    UINT_PTR h = reinterpret_cast<UINT_PTR>(ended[0]);
    // WinExec-style results below 32 are error codes, so a started instance handle is at least 32.
    EXPECT_GE(h, 32u);
    EXPECT_EQ(FindInstance(h), 1);
    TaskProcessEnded(ended[0]);
    EXPECT_EQ(FindInstance(h), 0);
    EXPECT_EQ(LogMessages(), (std::vector<std::string>{"Task `Echo' successfully started.",
                                                       "Task `Echo' completed."}));
    // The instance is no longer in the table, so a second report of the same end adds nothing to
    // the log.
    TaskProcessEnded(ended[0]);
    EXPECT_EQ(LogMessages().size(), 2u) << "an end is logged once";
}

TEST_F(LaunchTest, FailedStartsAreReportedWithTheirErrorText) {
    WriteFile("plain", "not a program\n");
    // Without an execute bit, starting this file fails with a permission error rather than
    // not-found.
    chmod(Path("plain").c_str(), 0644);
    ErrorLevel = 0;
    RunTask(nullptr, MakeTask("Backup", "no-such-program-anywhere /s"));
    RunTask(nullptr, MakeTask("Nested", Path("missing-dir/tool")));
    RunTask(nullptr, MakeTask("NoExec", Path("plain")));
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "File not found while attempting to execute task Backup.");
    EXPECT_EQ(boxes[0].style, UINT(MB_ICONEXCLAMATION));
    EXPECT_EQ(boxes[1].text, "Path not found while attempting to execute task Nested.");
    const std::string suffix = " while attempting to execute task NoExec.";
    ASSERT_GT(boxes[2].text.size(), suffix.size());
    EXPECT_NE(boxes[2].text[0], ' ') << "a permission problem has a text of its own";
    EXPECT_EQ(boxes[2].text.substr(boxes[2].text.size() - suffix.size()), suffix);
    EXPECT_EQ(LogMessages().size(), 3u);
}

TEST_F(LaunchTest, ErrorTextsCoverEveryCode) {
    EXPECT_EQ(WinExecErrorMessage(0), "Out of memory");
    EXPECT_EQ(WinExecErrorMessage(1), "");
    EXPECT_EQ(WinExecErrorMessage(11), "Invalid .EXE file (non-Windows .EXE or error in .EXE image)");
    EXPECT_EQ(WinExecErrorMessage(18),
              "Attempt in real mode to load an application marked for protected mode only");
    // No code from 19 to 31 is left without a text.
    for (unsigned code = 19; code < 32; ++code) EXPECT_FALSE(WinExecErrorMessage(code).empty());
    // Codes with an empty text give a message that begins with a blank.
    ErrorLevel = 0;
    std::string msg = FormatText("%s while attempting to execute task %s.",
                                 WinExecErrorMessage(4).c_str(), "X");
    EXPECT_EQ(msg, " while attempting to execute task X.");
}

TEST_F(LaunchTest, MilestoneAtElevenOhSixButNotForHourlyTasks) {
    struct Case {
        const char *name;
        int16_t time, period, logging;
        bool milestone;
    };
    const Case cases[] = {
        {"as shown at 11:06", 666, PERIOD_AS_SHOWN, 1, true},
        {"daily at 11:06", 666, PERIOD_DAILY, 1, true},
        {"hourly at minute 6", 6, PERIOD_HOURLY, 1, false},
        {"at 11:07", 667, PERIOD_AS_SHOWN, 1, false},
        {"not logging", 666, PERIOD_AS_SHOWN, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(Path("tikora.log").c_str());
        Logging = c.logging;
        // time is hour times 60 plus minute: 11*60+6 = 666 for 11:06, and 667 for 11:07. The
        // hourly case passes 6, the minute alone.
        RunTask(nullptr, MakeTask("#log_entry", "the entry", c.time, c.period));
        std::string log = ReadFile("tikora.log");
        std::string milestone = std::string(kMilestoneText);
        std::string crlf;
        // The log ends its lines with CRLF, so the constant's newlines are converted before
        // searching.
        for (char ch : milestone) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
        size_t at = log.find(crlf);
        EXPECT_EQ(at != std::string::npos, c.milestone);
        EXPECT_NE(log.find(": the entry\r\n"), std::string::npos) << "the meta task still runs";
        // The milestone must come before the meta task's own entry.
        if (c.milestone) EXPECT_LT(at, log.find(": the entry\r\n"));
    }
}

TEST_F(LaunchTest, InstanceTableProbesAndFindsBehindAnEmptiedSlot) {
    // As the slot comments show, 45, 65, 85 and 105 share home slot 5 and probe onward, and 79
    // shares 59's slot 19 and wraps to slot 0.
    AddInstance(45);  // home slot 5
    AddInstance(65);  // 5 taken: slot 6
    AddInstance(85);  // slot 7
    EXPECT_EQ(RemoveInstance(65), 1);
    // An emptied slot is skipped during a lookup rather than ending it, so entries placed past it
    // stay reachable.
    EXPECT_EQ(FindInstance(85), 1) << "an emptied slot does not end the search";
    EXPECT_EQ(FindInstance(65), 0);
    EXPECT_EQ(RemoveInstance(65), 0);
    AddInstance(105);  // goes into the emptied slot 6
    EXPECT_EQ(FindInstance(105), 1);
    AddInstance(59);  // home slot 19 wraps to 0 when taken
    AddInstance(79);
    EXPECT_EQ(FindInstance(79), 1);
    EXPECT_EQ(FindInstance(99), 0);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(LaunchTest, ManyQuickTasksInOneMinuteAllStartWithoutABox) {
    // With the hook installed, process ends are handled as the win16 layer reports them, not by
    // test polling.
    win16::SetProcessEndHook(TaskProcessEnded);
    std::vector<std::string> expected;
    for (int i = 0; i < 30; ++i) {
        std::string title = "Quick" + std::to_string(i);
        // Each sleep keeps running for the whole loop, so the starts happen while the earlier
        // processes are still alive.
        RunTask(nullptr, MakeTask(title, "sleep 5"));
        expected.push_back("Task `" + title + "' successfully started.");
    }
    EXPECT_TRUE(boxes.empty()) << boxes[0].text;
    EXPECT_EQ(LogMessages(), expected);
}

TEST_F(LaunchTest, AnEndedTaskLeavesTheTableBeforeTheNextStart) {
    win16::SetProcessEndHook(TaskProcessEnded);
    RunTask(nullptr, MakeTask("First", "sh -c \"echo $$ > " + Path("pid") + "\""));
    // Its process has ended (a zombie, not yet reaped) when the next starts.
    pid_t pid = 0;
    // The pid is read only once its line is complete. The state letter follows the last ')' of
    // /proc/<pid>/stat, because the command name in parentheses may itself contain spaces or ')'.
    // "Z" means ended but not reaped.
    for (int i = 0; i < 500; ++i) {
        std::string text = ReadFile("pid");
        if (!text.empty() && text.back() == '\n') {
            pid = std::stoi(text);
            std::ifstream stat("/proc/" + text.substr(0, text.size() - 1) + "/stat");
            std::string line;
            std::getline(stat, line);
            size_t close = line.rfind(')');
            if (close != std::string::npos && line.substr(close + 2, 1) == "Z") break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GT(pid, 0);
    HINSTANCE first = win16::InstanceOfProcess(pid);
    ASSERT_NE(first, nullptr);
    // The end of First must be handled as part of starting Second: its instance leaves the table,
    // and "completed" is logged before Second's start.
    RunTask(nullptr, MakeTask("Second", "sleep 5"));
    EXPECT_EQ(FindInstance(reinterpret_cast<UINT_PTR>(first)), 0);
    EXPECT_EQ(LogMessages(), (std::vector<std::string>{"Task `First' successfully started.",
                                                       "Task `First' completed.",
                                                       "Task `Second' successfully started."}));
}

// A window of our own stands for another program's window: the notices only
// read its caption and its instance.
class NoticeTest : public LaunchTest {
protected:
    // Registering the class again on later calls fails, and the result is ignored. The window is
    // given the instance passed in, which the notices then compare with the table.
    HWND MakeWindow(UINT_PTR instance, const char *caption) {
        WNDCLASS wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = "NoticeTestWindow";
        RegisterClass(&wc);
        return CreateWindow("NoticeTestWindow", caption, WS_OVERLAPPEDWINDOW, 0, 0, 10, 10,
                            nullptr, nullptr, reinterpret_cast<HINSTANCE>(instance), nullptr);
    }
};

// A window whose instance is in the table is a task: its destruction frees the slot and logs
// "completed" whenever Logging is on. Other windows are logged only when both Logging and
// SysLogging are on.
TEST_F(NoticeTest, WindowNoticesTellTasksFromTheUsersPrograms) {
    struct Case {
        const char *name;
        int16_t logging, sysLogging;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"both on", 1, 1,
         {"Application `Calculator' opened by user.", "Task `Editor - notes' completed.",
          "Application `Calculator' terminated by user.", "Application `Editor - notes' terminated by user."}},
        {"system logging off", 1, 0, {"Task `Editor - notes' completed."}},
        {"logging off", 0, 1, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(Path("tikora.log").c_str());
        ClearInstances();
        Logging = c.logging;
        SysLogging = c.sysLogging;
        AddInstance(40);
        HWND task = MakeWindow(40, "Editor - notes");
        HWND other = MakeWindow(0x80001234, "Calculator");
        OtherWindowCreated(task);
        OtherWindowCreated(other);
        OtherWindowDestroyed(task);
        EXPECT_EQ(FindInstance(40), 0) << "the slot is freed whatever is logged";
        OtherWindowDestroyed(other);
        // The slot was freed by the first destruction, so this window counts as the user's
        // program.
        OtherWindowDestroyed(task);  // a later window of the same instance
        EXPECT_EQ(LogMessages(), c.log);
        DestroyWindow(task);
        DestroyWindow(other);
    }
}

// A window whose instance reads as 0 matches nothing in the table, so its notices are treated as
// the user's and leave the table unchanged.
TEST_F(NoticeTest, AWindowWhoseOwnerIsUnknownIsTheUsers) {
    struct Case {
        const char *name;
        int16_t sysLogging;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"system logging on", 1,
         {"Application `Remote xterm' opened by user.", "Application `Remote xterm' terminated by user."}},
        {"system logging off", 0, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(Path("tikora.log").c_str());
        ClearInstances();
        SysLogging = c.sysLogging;
        AddInstance(40);
        HWND unknown = MakeWindow(0, "Remote xterm");  // its owner could not be read
        ASSERT_EQ(GetWindowWord(unknown, GWW_HINSTANCE), 0u);
        EXPECT_EQ(FindInstance(0), 0);
        OtherWindowCreated(unknown);
        OtherWindowDestroyed(unknown);
        EXPECT_EQ(RemoveInstance(0), 0);
        EXPECT_EQ(LogMessages(), c.log);
        EXPECT_EQ(FindInstance(40), 1) << "the started task is still tracked";
        DestroyWindow(unknown);
    }
}

}  // namespace
