#include <sys/stat.h>

#include "fixture.h"
#include "win16/testing.h"

namespace {

class LogTest : public SchedulerTest {};

TEST_F(LogTest, LogPathResolution) {
    struct Case {
        const char *name;
        const char *windir;     // nullptr: the test's own
        const char *logName;
        std::string expected;
    };
    const Case cases[] = {
        {"plain name lies in the Windows directory", nullptr, "tikora.log", Path("tikora.log")},
        {"colon means a drive: unchanged", nullptr, "D:tikora.log", "D:tikora.log"},
        {"slash: relative to the current directory", nullptr, "logs/tikora.log", "logs/tikora.log"},
        {"backslash: unchanged", nullptr, "logs\\tikora.log", "logs\\tikora.log"},
        {"full path", nullptr, "/var/log/t.log", "/var/log/t.log"},
        {"Windows directory with a trailing separator", "/tmp/", "t.log", "/tmp/t.log"},
        {"root as the Windows directory", "/", "t.log", "/t.log"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        setenv("WINDIR", c.windir ? c.windir : dir_.c_str(), 1);
        LogFileName = c.logName;
        EXPECT_EQ(ResolveLogPath(), c.expected);
    }
    setenv("WINDIR", dir_.c_str(), 1);
}

TEST_F(LogTest, TimeTextHasTwentyFourCharactersAndATwoDigitDay) {
    struct Case {
        int y, mo, d, h, mi, s;
        const char *text;
    };
    const Case cases[] = {
        {1980, 1, 2, 2, 3, 55, "Wed Jan 02 02:03:55 1980"},
        {2026, 12, 5, 23, 59, 9, "Sat Dec 05 23:59:09 2026"},
        {2026, 12, 16, 0, 0, 0, "Wed Dec 16 00:00:00 2026"},
    };
    for (const auto &c : cases) {
        SetTime(c.y, c.mo, c.d, c.h, c.mi, c.s);
        EXPECT_EQ(CurrentTimeText(), c.text);
        EXPECT_EQ(CurrentTimeText().size(), 24u);
    }
}

TEST_F(LogTest, EntriesEndWithCrLfAndCarryTheWholeMessage) {
    SetTime(2026, 12, 5, 7, 8, 9);
    AppendLog("hello");
    AppendLog("");
    AppendLog("two\nlines");
    std::string longText(600, 'z');
    AppendLog(longText);
    EXPECT_EQ(ReadFile("tikora.log"), "Sat Dec 05 07:08:09 2026: hello\r\n"
                                      "Sat Dec 05 07:08:09 2026: \r\n"
                                      "Sat Dec 05 07:08:09 2026: two\r\nlines\r\n"
                                      "Sat Dec 05 07:08:09 2026: " + longText + "\r\n");
    EXPECT_TRUE(LogChanged);
}

TEST_F(LogTest, AnUnwritableLogSaysSoEveryTime) {
    LogFileName = Path("no-such-dir/tikora.log");
    ErrorLevel = 2;
    EXPECT_EQ(AppendLog("one"), 0);
    ReportError("two", MB_ICONEXCLAMATION);
    ASSERT_EQ(boxes.size(), 2u);
    for (const Box &b : boxes) {
        EXPECT_EQ(b.text, "Not good. Couldn't open your log file.");
        EXPECT_EQ(b.caption, "Tikora");
        EXPECT_EQ(b.style, UINT(MB_OK | MB_ICONEXCLAMATION));
    }
    EXPECT_FALSE(LogChanged);
}

TEST_F(LogTest, ReportErrorFollowsTheErrorLevel) {
    struct Case {
        const char *name;
        int16_t level;
        UINT icon;
        int16_t logging;
        bool box;
        bool flash;
    };
    const Case cases[] = {
        {"loud", 0, MB_ICONEXCLAMATION, 1, true, false},
        {"soft", 1, MB_ICONEXCLAMATION, 1, false, true},
        {"off", 2, MB_ICONEXCLAMATION, 1, false, false},
        {"out of range counts as off", 7, MB_ICONEXCLAMATION, 1, false, false},
        {"hand when off", 2, MB_ICONHAND, 1, true, false},
        {"hand when soft", 1, MB_ICONHAND, 1, true, false},
        {"loud, not logging", 0, MB_ICONEXCLAMATION, 0, true, false},
        {"soft, not logging", 1, MB_ICONEXCLAMATION, 0, false, true},
        {"off, not logging", 2, MB_ICONEXCLAMATION, 0, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(Path("tikora.log").c_str());
        boxes.clear();
        FlashFlag = 0;
        ErrorLevel = c.level;
        Logging = c.logging;
        int beeps = win16::BeepCount();
        std::string logWhileBoxUp = "<no box>";
        win16::SetMessageBoxHook([&](HWND owner, const std::string &text, const std::string &caption,
                                     UINT style) {
            EXPECT_EQ(owner, nullptr);
            logWhileBoxUp = ReadFile("tikora.log");
            boxes.push_back({text, caption, style});
            return IDOK;
        });
        ReportError("Something broke.", c.icon);
        ASSERT_EQ(boxes.size(), c.box ? 1u : 0u);
        if (c.box) {
            EXPECT_EQ(boxes[0].text, "Something broke.");
            EXPECT_EQ(boxes[0].caption, "Tikora");
            EXPECT_EQ(boxes[0].style, c.icon);
            EXPECT_EQ(logWhileBoxUp, "") << "the entry is written after the box is dismissed";
        }
        EXPECT_EQ(win16::BeepCount() - beeps, c.box ? 1 : 0);
        EXPECT_EQ(FlashFlag, c.flash ? 1 : 0);
        EXPECT_EQ(LogMessages(), c.logging ? std::vector<std::string>{"Something broke."}
                                           : std::vector<std::string>{});
    }
}

}  // namespace
