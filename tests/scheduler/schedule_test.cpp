// The next start of a task and its schedule in words. The next start must be
// the minute at which the minute scan itself starts the task: each found
// minute is checked by scanning the minute before it and then that minute.
#include "fixture.h"

namespace {

// One row of the table: the task as written after "T=", the local moment to search from, and the
// minute NextStart must give, or "never".
struct NextCase {
    const char *name;
    const char *line;   // the task's value in [Tasks]
    const char *after;  // "YYYY-MM-DD HH:MM:SS", local time
    const char *next;   // "YYYY-MM-DD HH:MM", or "never"
};

// 2026-12-16 is a Wednesday (0x08); Sunday 0x01, Thursday 0x10.
const NextCase kNextCases[] = {
    {"as shown, later today", "0xfff,0x08,10:45,00,0,7,0,true", "2026-12-16 10:30:20", "2026-12-16 10:45"},
    {"as shown, the next minute", "0xfff,0x08,10:31,00,0,7,0,true", "2026-12-16 10:30:59", "2026-12-16 10:31"},
    {"as shown, this minute is past: next week", "0xfff,0x08,10:30,00,0,7,0,true", "2026-12-16 10:30:00",
     "2026-12-23 10:30"},
    {"as shown, day of month instead of weekday", "0xfff,0000,09:00,17,0,7,0,true", "2026-12-16 10:30:00",
     "2026-12-17 09:00"},
    {"hourly, later this hour", "0xfff,0x08,03:45,00,1,7,0,true", "2026-12-16 10:30:00", "2026-12-16 10:45"},
    {"hourly, minute past: next hour", "0xfff,0x08,03:15,00,1,7,0,true", "2026-12-16 10:30:00",
     "2026-12-16 11:15"},
    {"hourly at minute 0 passes the hour", "0xfff,0x08,00:00,00,1,7,0,true", "2026-12-16 10:59:30",
     "2026-12-16 11:00"},
    {"hourly after the last hour of the day: next matching day", "0xfff,0x08,00:10,00,1,7,0,true",
     "2026-12-16 23:50:00", "2026-12-23 00:10"},
    {"hourly at minute 0 after 23:59 matches the new day", "0xfff,0x10,00:00,00,1,7,0,true",
     "2026-12-16 23:59:10", "2026-12-17 00:00"},
    {"daily at 00:00 from 23:59", "0xfff,0000,00:00,00,2,7,0,true", "2026-12-16 23:59:10", "2026-12-17 00:00"},
    {"daily ignores the day tests", "0xfff,0000,12:00,00,2,7,0,true", "2026-12-16 10:30:00",
     "2026-12-16 12:00"},
    {"daily keeps the month test: the new year", "0x01,0000,00:00,00,2,7,0,true", "2026-12-31 23:59:10",
     "2027-01-01 00:00"},
    {"weekly on Sunday", "0xfff,0x01,08:00,00,3,7,0,true", "2026-12-16 10:30:00", "2026-12-20 08:00"},
    {"monthly ignores an empty month mask", "0000,0000,08:00,20,4,7,0,true", "2026-12-16 10:30:00",
     "2026-12-20 08:00"},
    {"monthly on day 31 skips the short months", "0000,0000,08:00,31,4,7,0,true", "2027-01-31 12:00:00",
     "2027-03-31 08:00"},
    {"month end: 30 April, then 1 May", "0xfff,0000,00:00,01,0,7,0,true", "2027-04-30 23:59:00",
     "2027-05-01 00:00"},
    {"29 February: the next leap year", "0x02,0000,06:00,29,0,7,0,true", "2026-12-16 10:30:00",
     "2028-02-29 06:00"},
    {"29 February across 2100, which has none", "0x02,0000,06:00,29,0,7,0,true", "2096-03-01 00:00:00",
     "2104-02-29 06:00"},
    {"a minute before midnight given by hand starts at 00:00", "0xfff,0x10,00:-5,00,0,7,0,true",
     "2026-12-16 10:30:00", "2026-12-17 00:00"},
    {"never: no month", "0000,0x7f,08:00,00,0,7,0,true", "2026-12-16 10:30:00", "never"},
    {"never: no day", "0xfff,0000,08:00,00,0,7,0,true", "2026-12-16 10:30:00", "never"},
    {"never: hourly without a day", "0xfff,0000,00:05,00,1,7,0,true", "2026-12-16 10:30:00", "never"},
    {"never: 30 February", "0x02,0000,08:00,30,0,7,0,true", "2026-12-16 10:30:00", "never"},
    {"never: hour 25", "0xfff,0x7f,25:00,00,0,7,0,true", "2026-12-16 10:30:00", "never"},
    {"never: hourly at minute 60", "0xfff,0x7f,00:60,00,1,7,0,true", "2026-12-16 10:30:00", "never"},
};

// Parses the text as local time in whatever TZ is set at the call, so the same row means a
// different instant in each zone.
std::time_t LocalTime(const char *text) {
    std::tm t{};
    // A bad string records a failure but still goes on to mktime, so the case keeps running and
    // fails again on its expectation.
    if (!strptime(text, "%Y-%m-%d %H:%M:%S", &t)) ADD_FAILURE() << "bad time " << text;
    // -1 lets mktime decide whether summer time applies to that date, so a summer date is not
    // shifted by an hour.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// Gives the local minute with the seconds dropped, so a start at 10:45:00 compares equal to the
// text "2026-12-16 10:45".
std::string MinuteText(std::time_t t) {
    // A negative time is NextStart's answer for no start at all; it is printed as "never" so it
    // matches the table.
    if (t < 0) return "never";
    std::tm tm{};
    localtime_r(&t, &tm);
    char out[32];
    std::strftime(out, sizeof out, "%Y-%m-%d %H:%M", &tm);
    return out;
}

class ScheduleTest : public SchedulerTest {
protected:
    // Writes an INI with the single task T, expects ReadTask to accept it (return 1), and converts
    // the entry; the key T is what the log line in ScanStartsAt names.
    Task Load(const std::string &line) {
        WriteFile("TIKORA.INI", "[Tasks]\nT=" + line + "\n");
        TaskEntry entry;
        EXPECT_EQ(ReadTask("T", &entry), 1) << line;
        return TaskFromEntry(entry);
    }
    // True when a scan at t, after a scan the minute before, starts the task
    // and that first scan does not.
    bool ScanStartsAt(std::time_t t) {
        // Reloads from the INI that Load has just written, so the scans below see T and nothing
        // else.
        CurrentTasks = LoadTasks();
        // -1 clears the minute that an earlier scan stored, so nothing from the previous case
        // leaks into the first scan below.
        PreviousMinute = -1;
        // Instances and the log are cleared so that LogMessages reflects these two scans only.
        ClearInstances();
        std::remove(Path("tikora.log").c_str());
        // The scan one minute early sets up the previous minute for the scan at t, just as the
        // timer does, and also shows whether T would already start a minute too soon.
        now = t - 60;
        ScanTasks(nullptr);
        bool before = !LogMessages().empty();
        now = t;
        ScanTasks(nullptr);
        // Exactly this one line is required: a second start or any other logged message makes the
        // check fail.
        return !before && LogMessages() == std::vector<std::string>{"Task `T' successfully started."};
    }
};

TEST_F(ScheduleTest, NextStartIsTheMinuteTheScanStartsTheTask) {
    for (const NextCase &c : kNextCases) {
        SCOPED_TRACE(c.name);
        Task task = Load(c.line);
        // The search starts strictly after the given moment; for "10:30:00" with a task at 10:30
        // the current minute counts as past and the answer is a week later.
        std::time_t next = NextStart(task, LocalTime(c.after));
        EXPECT_EQ(MinuteText(next), c.next);
        // A "never" answer has no minute to check against the scan.
        if (next >= 0) {
            EXPECT_TRUE(ScanStartsAt(next)) << "the scan disagrees at " << MinuteText(next);
        }
    }
}

// Where the clock jumps, the scan starts what the jump passed over at the
// first minute after it; the next start says the same.
TEST_F(ScheduleTest, NextStartAcrossClockChanges) {
    // Berlin has summer time, so its changeovers produce a missing hour and a repeated hour.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    // Both tasks are daily at 02:30; on 2027-03-28 02:30 does not exist and the scan starts the
    // task at 03:00, and on 2027-10-31 the earlier of the two 02:30s is the answer.
    struct Case {
        const char *name, *line, *after, *next;
    } cases[] = {
        {"spring forward: 02:30 does not exist, 03:00 starts it", "0xfff,0000,02:30,00,2,7,0,true",
         "2027-03-28 01:00:00", "2027-03-28 03:00"},
        {"fall back: the first 02:30", "0xfff,0000,02:30,00,2,7,0,true", "2027-10-31 01:00:00",
         "2027-10-31 02:30"},
    };
    // The loop has only EXPECTs, so it always reaches the reset to UTC below.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Task task = Load(c.line);
        std::time_t next = NextStart(task, LocalTime(c.after));
        EXPECT_EQ(MinuteText(next), c.next);
        if (next >= 0) {
            EXPECT_TRUE(ScanStartsAt(next));
        }
    }
    // The zone goes back to UTC so the tests after this one see the zone they expect.
    setenv("TZ", "UTC", 1);
    tzset();
}

// The next start as first written: every minute asked in turn, a day that
// does not match skipped by the time zone's next midnight. Slow, but plainly
// what the scan does; the search by days must answer the same.
std::time_t MinuteWalkNextStart(const Task &task, std::time_t after) {
    // Checks first whether any minute of a day can start the task, feeding minute 0 the previous
    // minute 1439 so that the day wraps; a time such as 25:00 is never due, so -1 comes back at
    // once instead of after years of walking.
    bool ever = false;
    for (int16_t now = 0; now < 1440 && !ever; ++now)
        ever = TimeDue(task, now == 0 ? int16_t(1439) : int16_t(now - 1), now);
    if (!ever) return -1;
    // Moves to the next local midnight by bumping tm_mday and letting mktime normalise the date,
    // so 31 December becomes 1 January.
    auto nextLocalDay = [](std::time_t t) {
        std::tm tm{};
        localtime_r(&t, &tm);
        tm.tm_mday += 1;
        tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
        tm.tm_isdst = -1;
        std::time_t next = std::mktime(&tm);
        // When mktime gives no later time, the walk still moves on by one minute, so the loop
        // always makes progress.
        return next > t ? next : t + 60;
    };
    // Rounds up to the next whole minute: 10:30:20 and 10:30:00 both give 10:31:00, so the minute
    // of "after" is never itself a start.
    std::time_t t = (after / 60 + 1) * 60;
    // 366 days per year is enough to cover kNextStartYears years even with leap years; for
    // example, 29 February from 2096 needs eight years.
    const std::time_t limit = after + std::time_t(kNextStartYears) * 366 * 86400;
    while (t <= limit) {
        ScanMoment now = ScanMomentAt(t);
        // A day whose month, day of month and weekday fail the task's tests is skipped whole,
        // jumping to its next midnight instead of asking its 1440 minutes.
        if (!DateMatches(now.monthBit, now.dayOfMonth, now.weekdayBit, task)) {
            t = nextLocalDay(t);
            continue;
        }
        // The previous minute is taken from the real instant 60 seconds earlier, so after a spring
        // change the 03:00 scan sees 01:59 and starts a 02:30 task, as the scan does.
        if (TaskDue(task, now, ScanMomentAt(t - 60).minute)) return t;
        t += 60;
    }
    return -1;
}

// Checks NextStart against the slow walk for every task, every starting moment and every zone
// below.
TEST_F(ScheduleTest, NextStartAnswersAsTheMinuteWalk) {
    struct Row {
        const char *name, *line;
    } tasks[] = {
        {"weekdays in the evening", "0xfff,0x3e,23:59,00,0,7,0,true"},
        {"Sunday or the 31st in some months", "0x0a5,0x01,07:15,31,0,7,0,true"},
        {"hourly at minute 0 on Sunday", "0xfff,0x01,00:00,00,1,7,0,true"},
        {"hourly at minute 59 in November", "0x400,0x7f,00:59,00,1,7,0,true"},
        {"daily at midnight in March", "0x004,0000,00:00,00,2,7,0,true"},
        {"daily at 02:30, which a clock change skips or repeats", "0xfff,0000,02:30,00,2,7,0,true"},
        {"daily at 00:-5: the midnight scan", "0xfff,0000,00:-5,00,2,7,0,true"},
        {"weekly on Saturday at 01:00", "0xfff,0x40,01:00,00,3,7,0,true"},
        {"monthly on the 31st", "0000,0000,12:00,31,4,7,0,true"},
        {"29 February", "0x02,0000,00:00,29,0,7,0,true"},
        {"once, on 25 December", "0x800,0000,18:00,25,0,7,1,true"},
        {"once, every day at 00:01", "0xfff,0x7f,00:01,00,0,7,1,true"},
        {"never: 31 April", "0x008,0000,08:00,31,0,7,0,true"},
        {"never: hour 24", "0xfff,0x7f,24:00,00,0,7,0,true"},
    };
    // Starting moments just before a year end, before each changeover, on a repeated 02:30, before
    // a leap day and in the 2096 leap-year gap.
    const char *afters[] = {
        "2026-12-16 10:30:20", "2026-12-31 23:59:59", "2027-03-13 23:58:30", "2027-03-28 01:59:00",
        "2027-10-31 02:30:00", "2027-11-06 23:59:30", "2028-02-28 23:59:00", "2096-03-01 00:00:00",
    };
    // Clock changes at 02:00 and at midnight, by an hour and by half an
    // hour, and a zone with none.
    for (const char *zone : {"UTC", "Europe/Berlin", "America/Havana", "Australia/Lord_Howe"}) {
        // tzset makes the new TZ take effect for mktime and localtime_r before any task is loaded
        // or searched.
        setenv("TZ", zone, 1);
        tzset();
        for (const Row &t : tasks) {
            Task task = Load(t.line);
            for (const char *after : afters) {
                SCOPED_TRACE(std::string(zone) + ", " + t.name + ", after " + after);
                std::time_t from = LocalTime(after);
                // The minute texts come first so that a failure is readable; the raw times then
                // catch two answers that print alike, such as the two 02:30s of a fall-back night.
                EXPECT_EQ(MinuteText(NextStart(task, from)), MinuteText(MinuteWalkNextStart(task, from)));
                EXPECT_EQ(NextStart(task, from), MinuteWalkNextStart(task, from));
            }
        }
    }
    setenv("TZ", "UTC", 1);
    tzset();
}

// ScheduleText must show runs of days or months as ranges (Mon-Fri), leave out days for daily and
// months for monthly, and show an impossible time as a minute of the day (25:00 gives 1500).
TEST_F(ScheduleTest, ScheduleInWords) {
    struct Case {
        const char *name, *line, *words;
    } cases[] = {
        {"as shown, a run of weekdays", "0xfff,0x3e,07:30,00,0,7,0,x", "at 07:30 on Mon-Fri in every month"},
        {"two days stay two names", "0x801,0x41,07:30,00,0,7,0,x", "at 07:30 on Sun, Sat in Jan, Dec"},
        {"weekday or day of month", "0x0e,0x02,23:59,15,3,7,0,x", "weekly at 23:59 on Mon or day 15 in Feb-Apr"},
        {"hourly", "0xfff,0x08,09:05,00,1,7,0,x", "hourly at minute 5 on Wed in every month"},
        {"daily has no days", "0x01,0x7f,00:00,05,2,7,0,x", "daily at 00:00 in Jan"},
        {"monthly has no months", "0000,0000,12:00,31,4,7,0,x", "monthly at 12:00 on day 31"},
        {"no day, no month, once", "0000,0000,08:00,00,0,7,1,x", "at 08:00 on no day in no month, once"},
        {"a time out of range", "0xfff,0x7f,25:00,00,0,7,0,x", "at minute 1500 of the day on Sun-Sat in every month"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScheduleText(Load(c.line)), c.words);
    }
}

}  // namespace
