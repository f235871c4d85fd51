/*
 * Tests the task scan: DateMatches against each period's month and day rules, then ScanTasks over
 * sequences of clock settings to show which tasks start, how the minutes since the previous scan
 * are caught up, how started one-shots are deleted and what a reload during the scan does. The
 * Scan helper sets the clock, runs ScanTasks and reads the started titles back out of the log,
 * which it deletes first so only that scan's messages count. PreviousMinute carries the last
 * scanned minute from one scan to the next; setting it to -1 makes the next scan a first scan,
 * which starts nothing.
 */
#include <sys/stat.h>

#include "fixture.h"
#include "win16/testing.h"

namespace {

// 2026-12-16 is a Wednesday (weekday bit 0x08), in December (month bit 0x800).
constexpr uint16_t kWed = 0x08, kThu = 0x10, kDec = 0x800;

class ScanTest : public SchedulerTest {
protected:
    // Scans at 2026-12-<day> hh:mm and answers the titles it started, in order.
    std::vector<std::string> Scan(int day, int hour, int minute) {
        std::remove(Path("tikora.log").c_str());
        SetTime(2026, 12, day, hour, minute, 30);
        ScanTasks(nullptr);
        std::vector<std::string> started;
        const std::string prefix = "Task `", suffix = "' successfully started.";
        for (const std::string &m : LogMessages()) {
            // The length test requires a title between prefix and suffix, so a message that is
            // only the two joined is not taken for a start.
            if (m.rfind(prefix, 0) == 0 && m.size() > prefix.size() + suffix.size() &&
                m.compare(m.size() - suffix.size(), suffix.size(), suffix) == 0)
                started.push_back(m.substr(prefix.size(), m.size() - prefix.size() - suffix.size()));
        }
        return started;
    }
    void Load(const std::string &tasks) {
        // The whole INI is replaced, so tasks of an earlier Load never carry over.
        WriteFile("TIKORA.INI", "[Tasks]\n" + tasks);
        CurrentTasks = LoadTasks();
    }
};

// Builds one [Tasks] entry; Line("Shown", "0xfff,0x08", 8, 15, 0) gives
// "Shown=0xfff,0x08,08:15,00,0,7,0,true". In the cases below period 1 fires on the minute in every
// hour, whatever hour is given, and period 2 fires daily with no day bits set.
std::string Line(const char *title, const char *masks, int hour, int minute, int period,
                 int oneShot = 0, const char *command = "true") {
    return FormatText("%s=%s,%02d:%02d,00,%d,7,%d,%s\n", title, masks, hour, minute, period,
                      oneShot, command);
}

TEST_F(ScanTest, DateMatchesByPeriod) {
    struct Case {
        const char *name;
        int16_t period;
        uint16_t months, days;
        int16_t day;
        int expected;
    };
    // Every case is checked on Wednesday 16 December: the expected result shows which of the month
    // test and the day test (weekday bit or day of month, either one sufficing) each period keeps.
    const Case cases[] = {
        {"as shown, weekday and month", PERIOD_AS_SHOWN, kDec, kWed, 0, 1},
        {"as shown, day of month instead of weekday", PERIOD_AS_SHOWN, kDec, 0, 16, 1},
        {"as shown, wrong weekday and day", PERIOD_AS_SHOWN, kDec, kThu, 15, 0},
        {"as shown, wrong month", PERIOD_AS_SHOWN, 0x001, kWed, 16, 0},
        {"weekly like as shown", PERIOD_WEEKLY, kDec, kWed, 0, 1},
        {"weekly, wrong month", PERIOD_WEEKLY, 0x7ff, kWed, 0, 0},
        {"hourly needs a day", PERIOD_HOURLY, kAllMonths, 0, 0, 0},
        {"hourly with weekday", PERIOD_HOURLY, kAllMonths, kWed, 0, 1},
        {"daily skips the day tests", PERIOD_DAILY, kDec, 0, 0, 1},
        {"daily keeps the month test", PERIOD_DAILY, 0x001, 0, 0, 0},
        {"monthly skips the month test", PERIOD_MONTHLY, 0, 0, 16, 1},
        {"monthly keeps the day test", PERIOD_MONTHLY, 0, 0, 15, 0},
        {"meaningless high bits ignored", PERIOD_AS_SHOWN, 0xf000 | kDec, 0xff80 | kWed, 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Task t;
        t.period = c.period;
        t.months = c.months;
        t.days = c.days;
        t.day = c.day;
        EXPECT_EQ(DateMatches(kDec, 16, kWed, t), c.expected);
    }
}

// One scan at 2026-12-<day> hh:mm and the titles it must start, in that order.
struct Step {
    int day, hour, minute;
    std::vector<std::string> started;
};

struct DueCase {
    const char *name;
    std::string tasks;
    std::vector<Step> steps;
};

TEST_F(ScanTest, DueTasksAcrossMinutesHoursAndMidnight) {
    // From 09:00 to 09:07 the scan starts, in table order, the tasks whose minute lies after 09:00
    // and up to 09:07: T0901, H01, T0907 and H07, but not T0900, already the previous scan's, nor
    // T0908. In the 23:59 to 00:00 step the new day's 00:00 is matched against Thursday, so
    // ThuZero starts and WedZero does not.
    const DueCase cases[] = {
        {"08:14 then 08:15, once",
         Line("Shown", "0xfff,0x08", 8, 15, 0) + Line("Hourly", "0xfff,0x08", 3, 15, 1),
         {{16, 8, 14, {}}, {16, 8, 15, {"Shown", "Hourly"}}, {16, 8, 16, {}}}},
        {"10:59 then 11:00 passes the hour",
         Line("H00", "0xfff,0x08", 0, 0, 1) + Line("At11", "0xfff,0x08", 11, 0, 0),
         {{16, 10, 58, {}}, {16, 10, 59, {}}, {16, 11, 0, {"H00", "At11"}}}},
        {"23:59 then 00:00 matches the new day",
         Line("Late", "0xfff,0x08", 23, 59, 0) + Line("Midnight", "0xfff,0000", 0, 0, 2) +
             Line("WedZero", "0xfff,0x08", 0, 0, 0) + Line("ThuZero", "0xfff,0x10", 0, 0, 0),
         {{16, 23, 58, {}}, {16, 23, 59, {"Late"}}, {17, 0, 0, {"Midnight", "ThuZero"}}}},
        {"a box held the scan from 09:00 to 09:07",
         Line("T0900", "0xfff,0x08", 9, 0, 0) + Line("T0901", "0xfff,0x08", 9, 1, 0) +
             Line("H01", "0xfff,0x08", 5, 1, 1) + Line("T0907", "0xfff,0x08", 9, 7, 0) +
             Line("T0908", "0xfff,0x08", 9, 8, 0) + Line("H07", "0xfff,0x08", 5, 7, 1) +
             Line("H00", "0xfff,0x08", 5, 0, 1),
         {{16, 9, 0, {}}, {16, 9, 7, {"T0901", "H01", "T0907", "H07"}}}},
        {"a gap from 23:58 to 00:03 catches up nothing",
         Line("T2359", "0xfff,0000", 23, 59, 2) + Line("T0000", "0xfff,0000", 0, 0, 2) +
             Line("T0003", "0xfff,0000", 0, 3, 2),
         {{16, 23, 58, {}}, {17, 0, 3, {}}, {17, 0, 4, {}}}},
        {"the clock set back starts tasks again",
         Line("T1430", "0xfff,0x08", 14, 30, 0),
         {{16, 14, 29, {}}, {16, 14, 31, {"T1430"}}, {16, 14, 0, {}}, {16, 14, 31, {"T1430"}}}},
        {"scheduling off from 10:00 to 15:00",
         Line("T1100", "0xfff,0x08", 11, 0, 0) + Line("T1459", "0xfff,0x08", 14, 59, 0) +
             Line("T1501", "0xfff,0x08", 15, 1, 0) + Line("H30", "0xfff,0x08", 0, 30, 1) +
             Line("H00", "0xfff,0x08", 0, 0, 1),
         {{16, 10, 0, {}}, {16, 15, 0, {"T1100", "T1459"}}}},
        {"the first scan starts nothing, also at 23:59",
         Line("T2359", "0xfff,0x18", 23, 59, 0) + Line("H59", "0xfff,0x18", 0, 59, 1),
         {{16, 23, 59, {}}, {17, 0, 0, {}}}},
        {"an hourly task without day never starts",
         Line("Nodays", "0xfff,0000", 0, 5, 1),
         {{16, 10, 0, {}}, {16, 10, 30, {}}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case, so a case's first step never catches up minutes left from the case
        // before.
        PreviousMinute = -1;
        Load(c.tasks);
        for (const Step &s : c.steps) {
            SCOPED_TRACE(FormatText("scan at %02d %02d:%02d", s.day, s.hour, s.minute));
            EXPECT_EQ(Scan(s.day, s.hour, s.minute), s.started);
        }
    }
}

TEST_F(ScanTest, ScansWithoutATableStillRecordTheirMinute) {
    Load("");
    ASSERT_FALSE(CurrentTasks);
    Scan(16, 9, 0);
    // The recorded minute counts from midnight: 09:00 is 9 * 60 = 540, even with no table to scan.
    EXPECT_EQ(PreviousMinute, 9 * 60);

    // Every task deleted at 11:31; at 15:00 a daily 12:00 task is added.
    Load(Line("Early", "0xfff,0x08", 11, 0, 0));
    // From 540 the scan covers 09:01 to 11:30, so Early at 11:00 starts.
    EXPECT_EQ(Scan(16, 11, 30), std::vector<std::string>{"Early"});
    Load("");
    ASSERT_FALSE(CurrentTasks);
    EXPECT_EQ(Scan(16, 11, 31), std::vector<std::string>{});
    EXPECT_EQ(Scan(16, 14, 59), std::vector<std::string>{});
    Load(Line("Noon", "0xfff,0000", 12, 0, 2));
    EXPECT_EQ(Scan(16, 15, 0), std::vector<std::string>{}) << "12:00 passed while the table was empty";
    EXPECT_EQ(Scan(16, 15, 1), std::vector<std::string>{});
}

TEST_F(ScanTest, StartedOneShotsAreDeletedLastFirstAndTheTableReloaded) {
    Load(Line("Keep", "0xfff,0x08", 18, 0, 0) + Line("OnceA", "0xfff,0x08", 17, 0, 0, 1) +
         Line("OnceB", "0xfff,0x08", 17, 0, 0, 1, "no-such-program-here") +
         Line("NotToday", "0xfff,0x10", 17, 0, 0, 1));
    // Scans before 17:00 start nothing and delete no one-shot, so all four entries remain.
    EXPECT_EQ(Scan(16, 10, 0), std::vector<std::string>{});
    EXPECT_EQ(Scan(16, 16, 59), std::vector<std::string>{});
    EXPECT_EQ(TaskCount, 4);
    EXPECT_EQ(Scan(16, 17, 0), std::vector<std::string>{"OnceA"});
    // OnceB's deletion is logged before OnceA's, the later table entry first, and OnceB goes
    // although its command was not found.
    EXPECT_EQ(LogMessages(),
              (std::vector<std::string>{
                  "Task `OnceA' successfully started.",
                  "File not found while attempting to execute task OnceB.",
                  "Task `OnceB' deleted.", "Task `OnceA' deleted."}))
        << "a one-shot is removed whether or not it started";
    ASSERT_TRUE(CurrentTasks);
    EXPECT_EQ(TaskCount, 2);
    EXPECT_EQ((*CurrentTasks)[0].title, "Keep");
    EXPECT_EQ((*CurrentTasks)[1].title, "NotToday") << "a one-shot of another day stays";
    TaskEntry e;
    // ReadTask answers 0 when the entry is gone from the INI and 1 when it is still there.
    EXPECT_EQ(ReadTask("OnceA", &e), 0);
    EXPECT_EQ(ReadTask("NotToday", &e), 1);
}

TEST_F(ScanTest, AOneShotThatCannotBeRemovedIsNotLoggedAsDeleted) {
    Load(Line("Once", "0xfff,0x08", 17, 0, 0, 1));
    // A file made read-only is left alone by every profile write.
    ASSERT_EQ(chmod(Path("TIKORA.INI").c_str(), 0444), 0);
    EXPECT_EQ(Scan(16, 16, 59), std::vector<std::string>{});
    EXPECT_EQ(Scan(16, 17, 0), std::vector<std::string>{"Once"});
    EXPECT_EQ(LogMessages(), (std::vector<std::string>{"Task `Once' successfully started.",
                                                       "Couldn't delete task `Once' (Permission denied)."}));
    EXPECT_EQ(FlashFlag, 1) << "the failure is reported, not only logged";
    TaskEntry e;
    EXPECT_EQ(ReadTask("Once", &e), 1);
    // Write access is given back so later writes to the file can succeed.
    chmod(Path("TIKORA.INI").c_str(), 0644);
}

TEST_F(ScanTest, AReloadWhileTheScanWaitsLeavesItsTableWhole) {
    Load(Line("#message", "0xfff,0x08", 9, 1, 0, 0, "Time for lunch") +
         Line("After", "0xfff,0x08", 9, 1, 0));
    // The 09:00 scan records its minute, so the 09:01 scan is not a first scan and starts both
    // tasks due then.
    Scan(16, 9, 0);
    win16::SetMessageBoxHook([this](HWND, const std::string &text, const std::string &, UINT) {
        boxes.push_back({text, "", 0});
        // What WM_WININICHANGE does while the box is up.
        WriteFile("TIKORA.INI", "[Tasks]\n" + Line("Fresh", "0xfff,0x08", 9, 30, 0));
        // The reload happens while ScanTasks is still inside the #message task; the scan then goes
        // on over the table it started with, as the start of After shows.
        CurrentTasks = ReloadTasks(CurrentTasks);
        return IDOK;
    });
    EXPECT_EQ(Scan(16, 9, 1), std::vector<std::string>{"After"});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Time for lunch");
    ASSERT_TRUE(CurrentTasks);
    // Afterwards CurrentTasks is the reloaded table holding only Fresh.
    EXPECT_EQ((*CurrentTasks)[0].title, "Fresh");
    EXPECT_EQ(TaskCount, 1);
}

TEST_F(ScanTest, AOneShotIsRemovedOnlyWhileItsEntryHoldsTheStartedLine) {
    struct Case {
        const char *name;
        std::string savedMeanwhile;  // the entry the user saves while the box is up; "" none
        bool removed;
    };
    // A one-shot is removed only if its saved entry still means the line that was started: a new
    // time, or a key in another letter case with another line, keeps it, while the same values
    // written by hand as 9:1 and 0 still match and remove it.
    const Case cases[] = {
        {"unchanged", "", true},
        {"saved anew for 18:00", "Once=0xfff,0x08,18:00,00,0,7,1,true", false},
        {"saved under another letter case", "ONCE=0xfff,0x08,09:01,00,0,7,1,other-program", false},
        {"saved with the same line by hand", "Once=0xfff,0x08,9:1,0,0,7,1,true", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PreviousMinute = -1;
        Load(Line("#message", "0xfff,0x08", 9, 1, 0, 0, "Time for lunch") +
             Line("Once", "0xfff,0x08", 9, 1, 0, 1));
        Scan(16, 9, 0);
        win16::SetMessageBoxHook([&](HWND, const std::string &, const std::string &, UINT) {
            // Writes the entry while the #message box holds the scan, before the one-shot after it
            // is started and removed.
            if (!c.savedMeanwhile.empty()) {
                size_t eq = c.savedMeanwhile.find('=');
                WritePrivateProfileString("Tasks", c.savedMeanwhile.substr(0, eq).c_str(),
                                          c.savedMeanwhile.substr(eq + 1).c_str(), "TIKORA.INI");
            }
            return IDOK;
        });
        EXPECT_EQ(Scan(16, 9, 1), std::vector<std::string>{"Once"});
        TaskEntry e;
        EXPECT_EQ(ReadTask("Once", &e), c.removed ? 0 : 1);
        bool logged = false;
        // The deletion note must appear exactly when the entry was removed.
        for (const std::string &m : LogMessages()) logged |= m == "Task `Once' deleted.";
        EXPECT_EQ(logged, c.removed);
    }
}

}  // namespace
