/*
 * Tests the scheduler's log: how the log file name is resolved against WINDIR, the fixed-width
 * time text, how entries are written, and how failures are reported and recovered from. Each test
 * sets globals such as LogFileName, ErrorLevel and Logging, sets the clock, calls AppendLog or
 * ReportError, then reads the file back through ReadFile or LogMessages. The fixture's boxes list
 * shows which message boxes came up. Open failures and write failures behave differently: an open
 * failure shows a box on every call, while a write failure is reported once per failing stretch
 * and its entries are kept.
 */
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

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
    // A name holding ':', '/' or '\\' is used as given; any other name joins the Windows directory
    // with exactly one separator, so "/tmp/" plus "t.log" gives "/tmp/t.log".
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
        // The value is overwritten on each pass, so every case sees only its own WINDIR.
        setenv("WINDIR", c.windir ? c.windir : dir_.c_str(), 1);
        LogFileName = c.logName;
        EXPECT_EQ(ResolveLogPath(), c.expected);
    }
    // The last case left WINDIR at "/", so it is pointed back at the test directory for whatever
    // runs next.
    setenv("WINDIR", dir_.c_str(), 1);
}

// The day is zero-padded ("Jan 02"). Every field has a fixed width, so the text is always
// 3+1+3+1+2+1+8+1+4 = 24 characters.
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
    // An empty message still gets the "time: " prefix, an embedded "\n" becomes "\r\n", and 600
    // characters come through uncut.
    EXPECT_EQ(ReadFile("tikora.log"), "Sat Dec 05 07:08:09 2026: hello\r\n"
                                      "Sat Dec 05 07:08:09 2026: \r\n"
                                      "Sat Dec 05 07:08:09 2026: two\r\nlines\r\n"
                                      "Sat Dec 05 07:08:09 2026: " + longText + "\r\n");
    EXPECT_TRUE(LogChanged);
}

TEST_F(LogTest, AnUnwritableLogSaysSoEveryTime) {
    LogFileName = Path("no-such-dir/tikora.log");
    ErrorLevel = 2;
    // AppendLog returns 0 when the entry is not written and 1 when it is.
    EXPECT_EQ(AppendLog("one"), 0);
    ReportError("two", MB_ICONEXCLAMATION);
    // Two boxes even though ErrorLevel 2 turns reports off: the open failure shows its own box on
    // each call, once for AppendLog and once for the entry ReportError writes.
    ASSERT_EQ(boxes.size(), 2u);
    for (const Box &b : boxes) {
        EXPECT_EQ(b.text, "Not good. Couldn't open your log file.");
        EXPECT_EQ(b.caption, "Tikora");
        EXPECT_EQ(b.style, UINT(MB_OK | MB_ICONEXCLAMATION));
    }
    EXPECT_FALSE(LogChanged);
}

// /dev/full opens for appending and takes no byte: a disk that is full.
constexpr const char *kFullDisk = "/dev/full";
constexpr const char *kFullDiskReport = "Not good. Couldn't write your log file (No space left on device).";

TEST_F(LogTest, EntriesAFullDiskWouldNotTakeAreKeptAndWrittenFirstOnceItTakesThem) {
    WriteFile("tikora.log", "Sat Dec 05 07:08:09 2026: before\r\n");
    LogFileName = kFullDisk;
    // ErrorLevel 0 makes the one write-failure report appear as a box.
    ErrorLevel = 0;
    EXPECT_EQ(AppendLog("one"), 0);
    EXPECT_EQ(AppendLog("two"), 0);
    ReportError("Something broke.", MB_ICONEXCLAMATION);
    // One report for the whole failing stretch, told the loud way here; the
    // failure is not the open failure, and nothing reports itself again.
    std::vector<std::string> texts;
    for (const Box &b : boxes) texts.push_back(b.text);
    EXPECT_EQ(texts, (std::vector<std::string>{kFullDiskReport, "Something broke."}));
    EXPECT_FALSE(LogChanged);

    LogFileName = "tikora.log";
    // The first successful write flushes the kept entries in their order before "three". The
    // failure report sits right after "one", the entry whose write failed first.
    EXPECT_EQ(AppendLog("three"), 1);
    EXPECT_EQ(LogMessages(), (std::vector<std::string>{"before", "one", kFullDiskReport, "two",
                                                       "Something broke.", "three"}));
    EXPECT_TRUE(LogChanged);
    // Written once: nothing is kept any more.
    AppendLog("four");
    // Six messages from before plus "four" makes 7.
    EXPECT_EQ(LogMessages().size(), 7u);

    // A new failure after the log worked again is reported again.
    boxes.clear();
    LogFileName = kFullDisk;
    AppendLog("five");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kFullDiskReport);
}

// 1005 failing entries: the 1000 kept are e0, the report and e1..e998. The six from e999 to e1004
// are replaced by one counting line, and "back" comes last, for 1002 in all.
TEST_F(LogTest, AtMostAThousandEntriesAreKeptAndOneLineCountsTheRest) {
    LogFileName = kFullDisk;
    ErrorLevel = 2;
    for (int i = 0; i < 1005; ++i) AppendLog(FormatText("e%d", i));
    // With ErrorLevel 2 the write failure shows no box, unlike the open failure above.
    EXPECT_TRUE(boxes.empty());
    LogFileName = "tikora.log";
    AppendLog("back");
    std::vector<std::string> log = LogMessages();
    ASSERT_EQ(log.size(), 1002u);
    // The report of the failure is kept among them, in its place.
    EXPECT_EQ(log[0], "e0");
    EXPECT_EQ(log[1], kFullDiskReport);
    EXPECT_EQ(log[2], "e1");
    EXPECT_EQ(log[999], "e998");
    EXPECT_EQ(log[1000], "6 more log entries could not be written and are lost.");
    EXPECT_EQ(log[1001], "back");
}

// A file size limit makes the system take part of a write, as a disk that
// fills in the middle of an entry does.
TEST_F(LogTest, AnEntryCutShortIsTakenBackAndTheLogHoldsWholeLinesOnly) {
    SetTime(2026, 12, 5, 7, 8, 9);
    AppendLog("first");
    std::string before = ReadFile("tikora.log");
    ErrorLevel = 2;
    // Ignoring SIGXFSZ makes a write past the limit come back short or failing instead of ending
    // the test process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit tight = saved;
    // Only 25 more bytes are allowed, fewer than the 26-byte "time: " prefix, so the write stops
    // partway.
    tight.rlim_cur = before.size() + 25;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    int cut = AppendLog("an entry longer than what is left");
    // "another" also fails: its entry needs 26 + 7 + 2 = 35 bytes.
    int lost = AppendLog("another");
    // The limit must be lifted again before "space again" can be written.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(cut, 0);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(ReadFile("tikora.log"), before) << "a part of an entry stayed in the file";

    AppendLog("space again");
    // The parenthesised reason is the system's text for the error, here "File too large".
    EXPECT_EQ(LogMessages(), (std::vector<std::string>{"first", "an entry longer than what is left",
                                                       "Not good. Couldn't write your log file (File too large).",
                                                       "another", "space again"}));
}

// ErrorLevel 0 shows a box, 1 flashes, and 2 or any other value does neither. MB_ICONHAND shows a
// box at any level. Logging decides only whether an entry is written.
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
        // Each case starts with no log file, so LogMessages shows only that case's entry.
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
            // Reading the log while the box is up shows whether the entry was written before the
            // box was dismissed.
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
        // Each box comes with exactly one beep.
        EXPECT_EQ(win16::BeepCount() - beeps, c.box ? 1 : 0);
        EXPECT_EQ(FlashFlag, c.flash ? 1 : 0);
        EXPECT_EQ(LogMessages(), c.logging ? std::vector<std::string>{"Something broke."}
                                           : std::vector<std::string>{});
    }
}

}  // namespace
