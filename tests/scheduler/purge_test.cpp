/*
 * Tests the log purge from four starting points: PurgeLog asks with an OK/Cancel box owned by the
 * window it is given, the "#PURGE_LOG" meta task and DeleteLogFile purge without asking, and the
 * IDM_PURGELOG system command purges through the main window. The outcome depends on the answer,
 * on Logging and on whether the log exists: with logging on, a purged log is left holding only a
 * time-stamped note. Tests that change the current directory change it back at their end.
 */
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "fixture.h"
#include "win16/testing.h"

namespace {

class PurgeTest : public SchedulerTest {
protected:
    std::string TimeLine(const std::string &message) { return CurrentTimeText() + ": " + message + "\r\n"; }
};

TEST_F(PurgeTest, PurgeAsksAndLeavesOnlyItsOwnNote) {
    struct Case {
        const char *name;
        int answer;
        int16_t logging;
        bool logExists;
        std::string expectedLog;  // "<gone>": no file
    };
    const std::string old = "Wed Dec 16 07:00:00 2026: something\r\n";
    // The clock is fixed so each expected note carries the 09:30:05 stamp; the old entry's earlier
    // time shows the file was replaced, not appended to.
    SetTime(2026, 12, 16, 9, 30, 5);
    const Case cases[] = {
        {"confirmed, logging", IDOK, 1, true, "Wed Dec 16 09:30:05 2026: Log file purged.\r\n"},
        {"confirmed, not logging", IDOK, 0, true, "<gone>"},
        {"cancelled", IDCANCEL, 1, true, old},
        {"no log to purge", IDOK, 1, false,
         "Wed Dec 16 09:30:05 2026: Whooops. Couldn't purge that log file.\r\n"},
    };
    // Any handle works here: it is only compared with the owner the message box hook receives.
    HWND owner = reinterpret_cast<HWND>(win16::kOwnWindowBase + 77);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a log, so the "no log to purge" case really has none to delete.
        std::remove(Path("tikora.log").c_str());
        if (c.logExists) WriteFile("tikora.log", old);
        boxes.clear();
        Logging = c.logging;
        // At this ErrorLevel a failed purge shows no box of its own: every case sees only the
        // question, and the failure appears in the log.
        ErrorLevel = 2;
        HWND seenOwner = nullptr;
        win16::SetMessageBoxHook([&](HWND o, const std::string &text, const std::string &caption,
                                     UINT style) {
            seenOwner = o;
            boxes.push_back({text, caption, style});
            return c.answer;
        });
        PurgeLog(owner);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Purge current log file?");
        EXPECT_EQ(boxes[0].caption, "Tikora");
        EXPECT_EQ(boxes[0].style, UINT(MB_OKCANCEL | MB_ICONQUESTION));
        EXPECT_EQ(seenOwner, owner);
        // "<gone>" stands for a deleted file with nothing written afterwards, the case with
        // logging off.
        if (c.expectedLog == "<gone>")
            EXPECT_NE(access(Path("tikora.log").c_str(), F_OK), 0);
        else
            EXPECT_EQ(ReadFile("tikora.log"), c.expectedLog);
    }
}

TEST_F(PurgeTest, TheMetaTaskPurgesWithoutAsking) {
    WriteFile("tikora.log", "old\r\n");
    Logging = 0;
    Task task;
    task.title = "#PURGE_LOG";
    // No owner and no hook answer: the empty box list shows the meta task never asks.
    RunMetaTask(nullptr, task);
    EXPECT_TRUE(boxes.empty());
    EXPECT_NE(access(Path("tikora.log").c_str(), F_OK), 0) << "deleted, and nothing written";
}

TEST_F(PurgeTest, APlainNameIsPurgedInTheWindowsDirectoryOnly) {
    testsupport::TempDir cwd("purge-cwd");
    char *cwdNow = getcwd(nullptr, 0);
    std::string here = cwdNow ? cwdNow : "/";
    free(cwdNow);
    ASSERT_EQ(chdir(cwd.path().c_str()), 0);
    // This copy, written through WriteFile, is the one a plain name resolves to; the copy in the
    // new current directory must survive.
    WriteFile("tikora.log", "in the Windows directory\r\n");
    std::ofstream(cwd / "tikora.log") << "in the current directory\n";
    DeleteLogFile();
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"Log file purged."});
    EXPECT_EQ(access((cwd / "tikora.log").c_str(), F_OK), 0);
    ASSERT_EQ(chdir(here.c_str()), 0);
}

TEST_F(PurgeTest, OnlyTheFileTheLogIsWrittenToIsDeleted) {
    struct Case {
        const char *name;
        const char *logFileName;  // holds a colon or backslash: taken as written
        bool inCurrentDir;        // the log exists where the writer appends
        bool purged;
    };
    const Case cases[] = {
        {"drive-like name, no log", "D:tikora.log", false, false},
        {"backslash name, no log", "logs\\tikora.log", false, false},
        {"drive-like name, its log", "D:tikora.log", true, true},
        {"a directory is no log", "D:dir", false, false},
    };
    testsupport::TempDir cwd("purge-cwd");
    char *cwdNow = getcwd(nullptr, 0);
    std::string here = cwdNow ? cwdNow : "/";
    free(cwdNow);
    ASSERT_EQ(chdir(cwd.path().c_str()), 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        LogFileName = c.logFileName;
        ErrorLevel = 0;
        Logging = 0;
        // A file of that name in the Windows directory is not the log.
        WriteFile(c.logFileName, "in the Windows directory\r\n");
        std::string own = cwd / c.logFileName;
        // remove_all clears what an earlier case left, including the directory of the last case.
        std::filesystem::remove_all(own);
        if (c.inCurrentDir) std::ofstream(own) << "the log\n";
        if (std::string(c.name) == "a directory is no log") std::filesystem::create_directory(own);
        DeleteLogFile();
        EXPECT_EQ(ReadFile(c.logFileName), "in the Windows directory\r\n");
        if (c.purged) {
            EXPECT_TRUE(boxes.empty());
            EXPECT_FALSE(std::filesystem::exists(own));
        } else {
            // With ErrorLevel 0 a failed purge is reported in a box.
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, "Whooops. Couldn't purge that log file.");
        }
        std::filesystem::remove_all(own);
    }
    ASSERT_EQ(chdir(here.c_str()), 0);
}

TEST_F(PurgeTest, TheMenuItemPurges) {
    WriteFile("TIKORA.INI", "");
    HWND w = CreateMainWindow(reinterpret_cast<HINSTANCE>(0x5000));
    WriteFile("tikora.log", "old\r\n");
    SendMessage(w, WM_SYSCOMMAND, IDM_PURGELOG, 0);
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"Log file purged."});
    DestroyWindow(w);
    // Messages the destroyed window left queued are drained so none reach a later test.
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

}  // namespace
