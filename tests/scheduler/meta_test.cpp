// Meta tasks: which titles name which action, and what each action shows
// and writes into the log.
#include <strings.h>

#include <cstdio>

#include "fixture.h"
#include "turkishlocale.h"

namespace {

struct Lookup {
    const char *name;   // the row's name
    const char *title;  // text looked up
    int16_t code;       // expected answer
};

class FindMetaKeywordTest : public SchedulerTest, public ::testing::WithParamInterface<Lookup> {};

TEST_P(FindMetaKeywordTest, Answers) {
    EXPECT_EQ(FindMetaKeyword(GetParam().title), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FindMetaKeywordTest,
    ::testing::Values(Lookup{"PrintLog", "#print_log", 0}, Lookup{"PurgeLogUpperCase", "#PURGE_LOG", 1},
                      Lookup{"MessageUpperCase", "#MESSAGE", 2}, Lookup{"MessageMixedCase", "#Message", 2},
                      Lookup{"ChangePaper", "#change_paper", 3}, Lookup{"RestartWindows", "#restart_windows", 4},
                      Lookup{"LogEntry", "#log_entry", 5}, Lookup{"KeywordAndMore", "#message 1", 6},
                      Lookup{"BlankAfterHash", "# message", 6}, Lookup{"HashAlone", "#", 6},
                      Lookup{"UnknownWord", "#nonsense", 6}, Lookup{"KeywordPrefix", "#log", 6},
                      Lookup{"NoHash", "message", -1}, Lookup{"Empty", "", -1}),
    [](const auto &info) { return std::string(info.param.name); });

// Under a Turkish locale the C library's case folding leaves 'I' as it is;
// keywords, file types and the program list still compare ASCII letters.
TEST_F(SchedulerTest, KeywordsAndFileTypesIgnoreTheLocale) {
    WriteFile("WIN.INI", "[windows]\nprograms=EXE COM PIF SH\n[extensions]\nGIF=viewer ^.gif\n");
    testsupport::TurkishLocale turkish(TIKORA_BINARY_DIR);
    ASSERT_EQ(turkish.error(), "");
    ASSERT_NE(strcasecmp("#PRINT_LOG", "#print_log"), 0) << "the locale folds 'I' as ASCII does";
    EXPECT_EQ(FindMetaKeyword("#PRINT_LOG"), 0);
    EXPECT_EQ(FindMetaKeyword("#LOG_ENTRY"), 5);
    EXPECT_EQ(FindMetaKeyword("#RESTART_WINDOWS"), 4);
    EXPECT_EQ(ResolveCommand("setup.pif"), "setup.pif") << "PIF in the program list";
    EXPECT_EQ(ResolveCommand("PHOTO.GIF"), "viewer PHOTO.GIF");
    EXPECT_TRUE(boxes.empty());
}

// One meta task run, and everything it showed and logged.
struct MetaRun {
    const char *name;                // the row's name
    const char *title;               // the task's title
    const char *command;             // its command
    int16_t logging;                 // Logging while it runs
    std::vector<Box> boxes;          // message boxes shown, in order
    std::vector<std::string> log;    // log entries written, without time texts
};

class RunMetaTaskTest : public SchedulerTest, public ::testing::WithParamInterface<MetaRun> {};

TEST_P(RunMetaTaskTest, ShowsAndLogs) {
    const MetaRun &row = GetParam();
    Logging = row.logging;
    ErrorLevel = 0;  // reports are boxes, so they can be seen
    Task task;
    task.title = row.title;
    task.command = row.command;
    RunMetaTask(nullptr, task);
    ASSERT_EQ(boxes.size(), row.boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(boxes[i].text, row.boxes[i].text);
        EXPECT_EQ(boxes[i].caption, row.boxes[i].caption);
        EXPECT_EQ(boxes[i].style, row.boxes[i].style);
    }
    EXPECT_EQ(LogMessages(), row.log);
}

const UINT kProblem = MB_ICONEXCLAMATION;
const UINT kNote = MB_OK | MB_ICONINFORMATION;

INSTANTIATE_TEST_SUITE_P(
    Rows, RunMetaTaskTest,
    ::testing::Values(
        MetaRun{"UnknownKeyword", "#nonsense", "x", 1, {{"#nonsense: Bad meta task.", "Tikora", kProblem}},
            {"#nonsense: Bad meta task."}},
        MetaRun{"KeywordAndDigit", "#message 1", "x", 1, {{"#message 1: Bad meta task.", "Tikora", kProblem}},
            {"#message 1: Bad meta task."}},
        MetaRun{"HashAloneNotLogging", "#", "", 0, {{"#: Bad meta task.", "Tikora", kProblem}}, {}},
        MetaRun{"LogEntryWhileNotLogging", "#log_entry", "backup begins", 0, {}, {"backup begins"}},
        MetaRun{"LogEntryEmpty", "#LOG_ENTRY", "", 0, {}, {""}},
        MetaRun{"MessageLogged", "#Message", "Time for tea", 1, {{"Time for tea", "Tikora", kNote}},
            {"Just did a meta task message box."}},
        MetaRun{"MessageNotLogged", "#MESSAGE", "Time for tea", 0, {{"Time for tea", "Tikora", kNote}}, {}},
        MetaRun{"ChangePaperMissingFile", "#change_paper", "no-such-paper.bmp", 1,
            {{"Couldn't change wallpaper to no-such-paper.bmp.", "Tikora", kProblem}},
            {"Couldn't change wallpaper to no-such-paper.bmp."}},
        MetaRun{"RestartWithoutCommand", "#restart_windows", "", 1, {}, {"Restarting Windows..."}},
        MetaRun{"RestartWithoutCommandNotLogging", "#restart_windows", "", 0, {}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// The keywords that take no command are stored without one (the add-task
// dialog does so): they load and run; a program task without its command
// stays bogus.
TEST_F(SchedulerTest, MetaTasksStoredWithoutACommandLoadAndRun) {
    WriteFile("TIKORA.INI", "[Tasks]\n"
                            "#log_entry=0xfff,0000,08:01,00,2,7,0,\n"
                            "#print_log=0xfff,0000,08:01,00,2,7,0,\n"
                            "#nonsense=0xfff,0000,08:01,00,2,7,0,\n"
                            "#restart_windows=0xfff,0000,08:01,00,2,7,0,\n"
                            "Program=0xfff,0000,08:01,00,2,7,0,\n");
    ErrorLevel = 0;  // reports are boxes, so they can be seen
    CurrentTasks = LoadTasks();
    EXPECT_EQ(TaskCount, 4);
    ScanTasks(nullptr);
    SetTime(2026, 12, 16, 8, 1);
    ScanTasks(nullptr);
    std::vector<std::string> texts;
    for (const Box &b : boxes) texts.push_back(b.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Ignoring bogus task Program.", "#nonsense: Bad meta task."}));
    EXPECT_EQ(ReadFile("tikora.log"), "Wed Dec 16 08:00:00 2026: Ignoring bogus task Program.\r\n"
                                      "Wed Dec 16 08:01:00 2026: \r\n"
                                      "Wed Dec 16 08:01:00 2026: #nonsense: Bad meta task.\r\n"
                                      "Wed Dec 16 08:01:00 2026: Restarting Windows...\r\n")
        << "\"#log_entry\" writes the bare time text; \"#print_log\" has no printer and says nothing";
}

// A refused restart leaves the program as it was: its window stays and hears
// that the session goes on.
TEST_F(SchedulerTest, RefusedRestartKeepsTheWindow) {
    static std::vector<std::pair<UINT, WPARAM>> heard;
    heard.clear();
    WNDCLASS wc{};
    wc.lpfnWndProc = [](HWND w, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg == WM_QUERYENDSESSION || msg == WM_ENDSESSION) heard.emplace_back(msg, wParam);
        return DefWindowProc(w, msg, wParam, lParam);
    };
    wc.lpszClassName = "MetaTestWindow";
    RegisterClass(&wc);
    HWND w = CreateWindow("MetaTestWindow", "Tikora", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr, nullptr,
                          nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    Task task;
    task.title = "#restart_windows";
    RunMetaTask(nullptr, task);
    EXPECT_TRUE(IsWindow(w));
    EXPECT_EQ(heard, (std::vector<std::pair<UINT, WPARAM>>{{WM_QUERYENDSESSION, 0}, {WM_ENDSESSION, FALSE}}));
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"Restarting Windows..."});
    DestroyWindow(w);
}

}  // namespace
